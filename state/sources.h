// The navigation sources as data: for each value of CdiSource and BearingSource, the records the
// display reads and what differs between the receivers, so the callbacks make the choice in one
// lookup instead of a switch each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/mouse.h"
#include "panel/variables.h"

namespace ehsi {

// Which of an element's own variables holds a receiver's value.
enum class OwnSlot : uint8_t { First, Second };

// How the glideslope scale turns a receiver's glideslope flag into a picture: NAV1 shows 1 minus
// the flag, NAV2 the plain scale only for a flag of exactly 1.
enum class GlideScaleRule : uint8_t { OneMinusFlag, PlainAtOne };

// One source of the course and deviation display. A NAV receiver has every record; GPS has no
// receiver records (null), shows NAV1's course and turns it with the NAV1 knob events.
struct CdiSourceRow {
    HostVariable* course;
    HostVariable* deviation;
    HostVariable* glide_deviation;
    HostVariable* code;  // null: no localizer or glideslope to show
    HostVariable* glide_flag;
    HostVariable* to_from;
    HostVariable* signal;  // null: never tested for reception
    HostVariable* relative_bearing;
    uint32_t* glide_active;
    GlideScaleRule glide_scale;
    OwnSlot own_slot;            // the identifier and DME variables of the readouts
    double annunciator_picture;  // VOR of this source; LOC and ILS follow it
    KeyEvent course_left;
    KeyEvent course_right;
};

// By CdiSource - 1: NAV1, NAV2, GPS.
inline constexpr size_t CdiSourceCount = 3;
extern const CdiSourceRow CdiSources[CdiSourceCount];

// The row of the current CdiSource, or null for a value outside 1 to 3.
const CdiSourceRow* SelectedCdiSource();

// The row whose course the course pointer, the course readout and the course knob follow: the
// current source's, NAV1's for a value outside 1 to 3.
const CdiSourceRow& CourseSource();

// One source of bearing pointer 1. GPS has no signal (null) and is never tested for reception.
struct BearingSourceRow {
    const char* label;
    HostVariable* signal;
    HostVariable* relative_bearing;
    OwnSlot own_slot;  // the DME variable of the distance readout
};

// By BearingSource - 2: NAV2, GPS.
inline constexpr size_t BearingSourceCount = 2;
extern const BearingSourceRow BearingSources[BearingSourceCount];

// The row of the current BearingSource, or null for a value other than 2 and 3.
const BearingSourceRow* SelectedBearingSource();

}  // namespace ehsi
