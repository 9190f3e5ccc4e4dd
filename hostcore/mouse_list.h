// The walk of a gauge's mouse list: where each area lies on the gauge and which area takes an event
// at a point. One rule for every host, so a click lands on the same area wherever the module runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "panel/mouse.h"

namespace ehsi::hostcore {

// A box in design pixels, origin top left, y down. The left and top edges belong to the box, the
// right and bottom edges do not.
struct Box {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;

    constexpr bool Contains(int32_t px, int32_t py) const {
        const int64_t dx = int64_t{px} - x;
        const int64_t dy = int64_t{py} - y;
        return dx >= 0 && dy >= 0 && dx < width && dy < height;
    }
    // The pixel at the middle, rounded toward the top left for an even size.
    constexpr int32_t CentreX() const { return x + (width - 1) / 2; }
    constexpr int32_t CentreY() const { return y + (height - 1) / 2; }
};

// The list has no length of its own: a walk that meets no end record stops after this many records.
inline constexpr size_t MaxMouseRecords = 64;

// One area of the list as the host places it on the gauge.
struct PlacedArea {
    size_t index;  // the record's position in the mouse list
    const MouseArea* record;
    Box box;  // design pixels, the parents' offsets applied
};

// What stopped a walk.
enum class WalkEnd : uint8_t {
    EndRecord,    // a record of kind End
    UnknownKind,  // a record of a kind the host does not know: what follows cannot be read
    Bound,        // MaxMouseRecords records without either
    NoList,       // the gauge has no mouse list
};

struct MouseListWalk {
    std::vector<PlacedArea> areas;  // in list order
    size_t records = 0;             // records read, the one that stopped the walk included
    WalkEnd end = WalkEnd::NoList;
};

// Walks the list from its first record. An open-parent record moves the origin by its x and y, so
// nested parents add up; its close record brings back the origin outside it (a close with no open
// parent changes nothing). Each area is placed at the origin plus its own x and y; one that would
// lie beyond 32-bit pixels is left out, as no point can reach it.
MouseListWalk WalkMouseList(const MouseArea* list);

// The list's length up to and including its end record; 0 when the walk stops any other way.
size_t MouseListLength(const MouseArea* list);

// The area that takes an event, and the point it is handed: relative to the area's box.
struct Taker {
    PlacedArea area;
    MousePoint local;
};

// The first placed area whose box holds the point and that accepts any one of the event's flags;
// none when no area does.
std::optional<Taker> FindTaker(const MouseArea* list, int32_t x, int32_t y, uint32_t flags);

}  // namespace ehsi::hostcore
