// The mouse-list walk: placing areas under their parents and finding the area that takes an event.
#include "hostcore/mouse_list.h"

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

}  // namespace

MouseListWalk WalkMouseList(const MouseArea* list) {
    MouseListWalk walk;
    if (!list) {
        return walk;
    }
    // Offsets add up in 64 bits: 64 records of 32-bit offsets cannot overflow them.
    std::vector<Origin> outer;
    Origin origin;
    for (size_t index = 0; index < MaxMouseRecords; ++index) {
        const MouseArea& record = list[index];
        walk.records = index + 1;
        switch (record.kind) {
            case MouseAreaKind::OpenParent:
                outer.push_back(origin);
                origin = {.x = origin.x + record.x, .y = origin.y + record.y};
                break;
            case MouseAreaKind::CloseParent:
                if (!outer.empty()) {
                    origin = outer.back();
                    outer.pop_back();
                }
                break;
            case MouseAreaKind::Area: {
                const int64_t x = origin.x + record.x;
                const int64_t y = origin.y + record.y;
                if (FitsInt32(x) && FitsInt32(y)) {
                    walk.areas.push_back({.index = index,
                                          .record = &record,
                                          .box = {.x = static_cast<int32_t>(x),
                                                  .y = static_cast<int32_t>(y),
                                                  .width = record.width,
                                                  .height = record.height}});
                }
                break;
            }
            case MouseAreaKind::End:
                walk.end = WalkEnd::EndRecord;
                return walk;
            default:
                walk.end = WalkEnd::UnknownKind;
                return walk;
        }
    }
    walk.end = WalkEnd::Bound;
    return walk;
}

size_t MouseListLength(const MouseArea* list) {
    const MouseListWalk walk = WalkMouseList(list);
    return walk.end == WalkEnd::EndRecord ? walk.records : 0;
}

std::optional<Taker> FindTaker(const MouseArea* list, int32_t x, int32_t y, uint32_t flags) {
    for (const PlacedArea& area : WalkMouseList(list).areas) {
        if (area.box.Contains(x, y) && (area.record->accepted & flags) != 0) {
            // Inside the box, so both differences are below the box's 32-bit size.
            return Taker{.area = area,
                         .local = {.x = static_cast<int32_t>(int64_t{x} - area.box.x),
                                   .y = static_cast<int32_t>(int64_t{y} - area.box.y)}};
        }
    }
    return std::nullopt;
}

}  // namespace ehsi::hostcore
