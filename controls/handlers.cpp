// The five click handlers of the bezel: two change the source selections, three send key events.
#include "controls/controls.h"

#include "panel/convert.h"
#include "state/sources.h"
#include "state/state.h"
#include "state/services.h"

namespace ehsi {

// NAV1, NAV2, GPS, NAV1: the unsigned compare brings any stray value back to NAV1.
uint32_t EHSI_HOSTCALL NavButtonClick(const MousePoint*, uint32_t) {
    if (CdiSource >= 3) {
        CdiSource = 1;
    } else {
        CdiSource += 1;
    }
    return 0;
}

// NAV2 and GPS alternate for bearing pointer 1.
uint32_t EHSI_HOSTCALL BrgButtonClick(const MousePoint*, uint32_t) {
    BearingSource = BearingSource == 2 ? 3 : 2;
    return 0;
}

// Sets the heading bug to the heading in whole degrees, halves going up; 359.5 and above send 360.
uint32_t EHSI_HOSTCALL SyncButtonClick(const MousePoint*, uint32_t) {
    const double heading = LookupVariable(HeadingVar).value.number;
    SendKeyEvent(static_cast<uint32_t>(KeyEvent::HeadingBugSet),
                 static_cast<uint32_t>(TruncateToInt32(heading + 0.5)));
    return 0;
}

// A left click wins over a right click; any other event does nothing.
uint32_t EHSI_HOSTCALL HeadingKnobClick(const MousePoint*, uint32_t flags) {
    if (flags & LeftClick) {
        SendKeyEvent(static_cast<uint32_t>(KeyEvent::HeadingBugLeftStep), 0);
    } else if (flags & RightClick) {
        SendKeyEvent(static_cast<uint32_t>(KeyEvent::HeadingBugRightStep), 0);
    }
    return 0;
}

// Turns the course of the deviation source; GPS has none of its own and turns the NAV1 course.
uint32_t EHSI_HOSTCALL CourseKnobClick(const MousePoint*, uint32_t flags) {
    const CdiSourceRow& source = CourseSource();
    if (flags & LeftClick) {
        SendKeyEvent(static_cast<uint32_t>(source.course_left), 0);
    } else if (flags & RightClick) {
        SendKeyEvent(static_cast<uint32_t>(source.course_right), 0);
    }
    return 0;
}

}  // namespace ehsi
