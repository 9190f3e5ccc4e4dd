// The mouse-list walk every host follows, on small lists made for it: where areas land under
// nested parents, where a walk stops, and which area takes an event at a point.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "hostcore/mouse_list.h"

namespace ehsi::test {
namespace {

using hostcore::WalkEnd;

// Short aliases keep the case tables on one line each.
constexpr uint32_t Left = LeftClick;
constexpr uint32_t Right = RightClick;
constexpr uint32_t Other = OtherMouseEvent;

// Builds an open-parent record. Its x and y are added to the current origin for every record up to
// the matching close; the unnamed fields are zero.
constexpr MouseArea Open(int32_t x, int32_t y) {
    return {.kind = MouseAreaKind::OpenParent, .x = x, .y = y};
}
constexpr MouseArea Close() {
    return {.kind = MouseAreaKind::CloseParent};
}
constexpr MouseArea Area(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t accepted) {
    return {.kind = MouseAreaKind::Area,
            .x = x,
            .y = y,
            .width = width,
            .height = height,
            .accepted = accepted};
}
constexpr MouseArea End() {
    return {.kind = MouseAreaKind::End};
}
// A kind value that none of the other builders produce. The walk treats it as unknown and stops
// there.
constexpr MouseArea Unknown() {
    return {.kind = static_cast<MouseAreaKind>(7)};
}

// Two nested parents, areas before, inside and after them, two overlapping areas and an area
// after the end record.
constexpr MouseArea Nested[] = {
    Open(10, 20),
    Area(5, 5, 10, 10, Left),  // 1: at 15,25
    Open(100, 100),
    Area(0, 0, 20, 20, Right),  // 3: at 110,120
    Close(),
    Area(50, 0, 10, 10, Left | Right),  // 5: at 60,20
    Close(),
    Area(0, 0, 5, 5, Other),             // 7: at 0,0
    Area(0, 0, 100, 100, Left | Other),  // 8: at 0,0, under 1 and 7
    End(),
    Area(200, 200, 10, 10, Left),  // never reached
};

// A record of a kind no host knows hides what follows it.
constexpr MouseArea WithUnknown[] = {
    Area(0, 0, 10, 10, Left),
    Unknown(),
    Area(20, 0, 10, 10, Left),
    End(),
};

// A close with no parent open, and a parent so far out that its area cannot be placed.
constexpr MouseArea Odd[] = {
    Close(), Area(5, 5, 1, 1, Left), Open(INT32_MAX, 0), Area(1, 0, 1, 1, Left), Close(), End(),
};

// More records than a walk reads, and no end among them: one-pixel areas along the top row.
const std::array<MouseArea, 70> Endless = [] {
    // Seventy one-pixel areas at x = 0…69 on row 0, with no End record. The take cases show the
    // walk's bound falling between index 63 and index 64.
    std::array<MouseArea, 70> list{};
    for (size_t i = 0; i < list.size(); ++i) {
        list[i] = Area(static_cast<int32_t>(i), 0, 1, 1, Left);
    }
    return list;
}();

// records is how many records the walk read, end is why it stopped, and length is what
// MouseListLength must return. The rows show length counting through the End record when one is
// reached (Nested 10, Odd 6) and 0 otherwise.
struct WalkCase {
    const char* name;
    const MouseArea* list;
    std::vector<size_t> indices;                  // the placed areas' records
    std::vector<std::array<int32_t, 2>> origins;  // their boxes' top left corners
    size_t records;
    WalkEnd end;
    size_t length;
};

TEST(MouseListTest, WalkPlacesAreasUnderTheirParentsAndStops) {
    // Nested traced: Open(10,20) places area 1 at 15,25. Open(100,100) makes the origin 110,120
    // for area 3. A close restores 10,20, so area 5 sits at 60,20. After the second close, areas 7
    // and 8 sit at 0,0. The End record at index 9 makes 10 records read. In Odd, area 3 would sit
    // at INT32_MAX+1 and is dropped.
    const WalkCase cases[] = {
        {"nested parents add up, a close restores the outer origin",
         Nested,
         {1, 3, 5, 7, 8},
         {{15, 25}, {110, 120}, {60, 20}, {0, 0}, {0, 0}},
         10,
         WalkEnd::EndRecord,
         10},
        {"an unknown kind ends the walk", WithUnknown, {0}, {{0, 0}}, 2, WalkEnd::UnknownKind, 0},
        {"a stray close changes nothing; an area beyond 32 bits is left out",
         Odd,
         {1},
         {{5, 5}},
         6,
         WalkEnd::EndRecord,
         6},
        {"no end within the bound",
         Endless.data(),
         {},
         {},
         hostcore::MaxMouseRecords,
         WalkEnd::Bound,
         0},
        {"no list", nullptr, {}, {}, 0, WalkEnd::NoList, 0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const hostcore::MouseListWalk walk = hostcore::WalkMouseList(c.list);
        std::vector<size_t> indices;
        std::vector<std::array<int32_t, 2>> origins;
        for (const hostcore::PlacedArea& area : walk.areas) {
            // Each placed area's record pointer must be the list entry at its reported index.
            EXPECT_EQ(area.record, &c.list[area.index]);
            indices.push_back(area.index);
            origins.push_back({area.box.x, area.box.y});
        }
        // For Endless only the count is checked: every record read within the bound is an area, so
        // all of them are placed.
        if (c.list == Endless.data()) {
            EXPECT_EQ(walk.areas.size(), hostcore::MaxMouseRecords);
        } else {
            EXPECT_EQ(indices, c.indices);
            EXPECT_EQ(origins, c.origins);
        }
        EXPECT_EQ(walk.records, c.records);
        EXPECT_EQ(walk.end, c.end);
        EXPECT_EQ(hostcore::MouseListLength(c.list), c.length);
    }
}

// taken_by is the index of the area expected to take the event, or nullopt for none. local is the
// point relative to that area's top left corner and is checked only when some area takes the
// event.
struct TakeCase {
    const char* name;
    const MouseArea* list;
    int32_t x, y;
    uint32_t flags;
    std::optional<size_t> taken_by;
    MousePoint local;
};

TEST(MouseListTest, FirstAreaHoldingThePointAndAcceptingAnyFlagTakesTheEvent) {
    // Area 1's box covers x 15…24 and y 25…34, so 25 or 35 falls outside it. Those points then
    // reach area 8 (0…99, accepts Left), whose local point equals the global one.
    const TakeCase cases[] = {
        {"top left corner is in", Nested, 15, 25, Left, 1, {0, 0}},
        {"last pixel before the right and bottom edges", Nested, 24, 34, Left, 1, {9, 9}},
        {"right edge is out", Nested, 25, 30, Left, 8, {25, 30}},
        {"bottom edge is out", Nested, 20, 35, Left, 8, {20, 35}},
        {"a flag the area does not accept passes it by",
         Nested,
         15,
         25,
         Right,
         std::nullopt,
         {0, 0}},
        {"one accepted flag among others is enough", Nested, 15, 25, Left | Right, 1, {0, 0}},
        {"inside two nested parents", Nested, 129, 139, Right, 3, {19, 19}},
        {"where the area would be with only the inner parent",
         Nested,
         100,
         100,
         Right,
         std::nullopt,
         {0, 0}},
        {"after a close, the outer parent's origin", Nested, 60, 20, Right, 5, {0, 0}},
        {"after both closes, the list's origin", Nested, 0, 0, Other, 7, {0, 0}},
        {"the earlier of two overlapping areas", Nested, 4, 4, Left | Other, 7, {4, 4}},
        {"the later one where the earlier does not accept", Nested, 4, 4, Left, 8, {4, 4}},
        {"nothing after the end record", Nested, 205, 205, Left, std::nullopt, {0, 0}},
        {"no flags, no taker", Nested, 15, 25, 0, std::nullopt, {0, 0}},
        {"before an unknown kind", WithUnknown, 9, 9, Left, 0, {9, 9}},
        {"beyond an unknown kind", WithUnknown, 25, 5, Left, std::nullopt, {0, 0}},
        {"a stray close leaves the origin at the list's", Odd, 5, 5, Left, 1, {0, 0}},
        {"an area placed beyond 32 bits", Odd, INT32_MAX, 0, Left, std::nullopt, {0, 0}},
        {"the last record within the bound", Endless.data(), 63, 0, Left, 63, {0, 0}},
        {"the first record past the bound", Endless.data(), 64, 0, Left, std::nullopt, {0, 0}},
        {"no list", nullptr, 0, 0, Left, std::nullopt, {0, 0}},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<hostcore::Taker> taker = hostcore::FindTaker(c.list, c.x, c.y, c.flags);
        // ASSERT stops this row when presence differs, so the index and local point are read only
        // when a taker is both expected and found.
        ASSERT_EQ(taker.has_value(), c.taken_by.has_value());
        if (taker) {
            EXPECT_EQ(taker->area.index, *c.taken_by);
            EXPECT_EQ(taker->local.x, c.local.x);
            EXPECT_EQ(taker->local.y, c.local.y);
        }
    }
}

}  // namespace
}  // namespace ehsi::test
