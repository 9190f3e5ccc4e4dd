// The bezel's mouse list: which rectangles of the gauge take which clicks, and whom they call.
#include "gauge/gauge.h"

#include "controls/controls.h"
#include "gauge/guarded.h"

namespace ehsi {

// What the five live areas share: the hand cursor, no help and no key event of their own. Each row
// is the record with only its box, the events it takes and the handler filled in.
constexpr MouseArea LiveArea(MouseArea row) {
    row.kind = MouseAreaKind::Area;
    row.cursor = HandCursor;
    return row;
}

// Help id, key event id and the reserved word are zero in every record. The parent's box is empty,
// so the areas read the same whether the host takes them as absolute or relative.
constinit MouseArea MouseList[] = {
    {
        .kind = MouseAreaKind::OpenParent,
        .x = 0,
        .y = 0,
        .width = 0,
        .height = 0,
        .cursor = NoCursor,
        .accepted = 0,
        .handler = nullptr,
    },
    // NAV button, left edge, upper part
    LiveArea({
        .x = 0,
        .y = 57,
        .width = 12,
        .height = 38,
        .accepted = LeftClick,
        .handler = Guarded<&NavButtonClick>,
    }),
    // BRG button, left edge, lower part
    LiveArea({
        .x = 0,
        .y = 198,
        .width = 12,
        .height = 38,
        .accepted = LeftClick,
        .handler = Guarded<&BrgButtonClick>,
    }),
    // SYNC button, bottom edge, centre
    LiveArea({
        .x = 148,
        .y = 312,
        .width = 36,
        .height = 11,
        .accepted = LeftClick,
        .handler = Guarded<&SyncButtonClick>,
    }),
    // lower left knob, with the course pointer symbol
    LiveArea({
        .x = 10,
        .y = 265,
        .width = 30,
        .height = 30,
        .accepted = LeftClick | RightClick | OtherMouseEvent,
        .handler = Guarded<&CourseKnobClick>,
    }),
    // lower right knob, with the heading bug symbol
    LiveArea({
        .x = 280,
        .y = 260,
        .width = 35,
        .height = 35,
        .accepted = LeftClick | RightClick | OtherMouseEvent,
        .handler = Guarded<&HeadingKnobClick>,
    }),
    {
        .kind = MouseAreaKind::CloseParent,
        .x = 0,
        .y = 0,
        .width = 0,
        .height = 0,
        .cursor = NoCursor,
        .accepted = 0,
        .handler = nullptr,
    },
    {
        .kind = MouseAreaKind::End,
        .x = 0,
        .y = 0,
        .width = 0,
        .height = 0,
        .cursor = NoCursor,
        .accepted = 0,
        .handler = nullptr,
    },
};

}  // namespace ehsi
