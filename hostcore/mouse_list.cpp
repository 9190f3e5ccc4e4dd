// The mouse-list walk: placing areas under their parents and finding the area that takes an event.
#include "hostcore/mouse_list.h"

#include <array>
#include <cstdint>

namespace ehsi::hostcore {

namespace {

struct Origin {
    int64_t x = 0;
    int64_t y = 0;
};

bool FitsInt32(int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

struct WalkStop {
    size_t records = 0;
    WalkEnd end = WalkEnd::NoList;
};

// Walks the list, handing each placed area to visit until it returns true; nothing is allocated,
// so a click costs no heap. Offsets add up in 64 bits: 64 records of 32-bit offsets cannot
// overflow them, and no more parents can be open than records read.
template <typename Visit>
WalkStop Walk(const MouseArea* list, Visit visit) {
    WalkStop stop;
    if (!list) {
        return stop;
    }
    std::array<Origin, MaxMouseRecords> outer;
    size_t depth = 0;
    Origin origin;
    for (size_t index = 0; index < MaxMouseRecords; ++index) {
        const MouseArea& record = list[index];
        stop.records = index + 1;
        switch (record.kind) {
            case MouseAreaKind::OpenParent:
                outer[depth++] = origin;
                origin = {.x = origin.x + record.x, .y = origin.y + record.y};
                break;
            case MouseAreaKind::CloseParent:
                if (depth > 0) {
                    origin = outer[--depth];
                }
                break;
            case MouseAreaKind::Area: {
                const int64_t x = origin.x + record.x;
                const int64_t y = origin.y + record.y;
                if (FitsInt32(x) && FitsInt32(y) &&
                    visit(PlacedArea{.index = index,
                                     .record = &record,
                                     .box = {.x = static_cast<int32_t>(x),
                                             .y = static_cast<int32_t>(y),
                                             .width = record.width,
                                             .height = record.height}})) {
                    return stop;
                }
                break;
            }
            case MouseAreaKind::End:
                stop.end = WalkEnd::EndRecord;
                return stop;
            default:
                stop.end = WalkEnd::UnknownKind;
                return stop;
        }
    }
    stop.end = WalkEnd::Bound;
    return stop;
}

}  // namespace

MouseListWalk WalkMouseList(const MouseArea* list) {
    MouseListWalk walk;
    const WalkStop stop = Walk(list, [&](const PlacedArea& area) {
        walk.areas.push_back(area);
        return false;
    });
    walk.records = stop.records;
    walk.end = stop.end;
    return walk;
}

size_t MouseListLength(const MouseArea* list) {
    const MouseListWalk walk = WalkMouseList(list);
    return walk.end == WalkEnd::EndRecord ? walk.records : 0;
}

std::optional<Taker> FindTaker(const MouseArea* list, int32_t x, int32_t y, uint32_t flags) {
    std::optional<Taker> taker;
    Walk(list, [&](const PlacedArea& area) {
        if (!area.box.Contains(x, y) || (area.record->accepted & flags) == 0) {
            return false;
        }
        // Inside the box, so both differences are below the box's 32-bit size.
        taker = Taker{.area = area,
                      .local = {.x = static_cast<int32_t>(int64_t{x} - area.box.x),
                                .y = static_cast<int32_t>(int64_t{y} - area.box.y)}};
        return true;
    });
    return taker;
}

}  // namespace ehsi::hostcore
