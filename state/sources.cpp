// The rows of the navigation sources: which records each receiver's values come from.
#include "state/sources.h"

#include "state/state.h"

namespace ehsi {

// Indexed by CdiSource - 1. The GPS row borrows NAV1's course and knob events and has null
// receiver records. The two NAV rows differ in glideslope rule and own slot.
constexpr CdiSourceRow CdiSources[CdiSourceCount] = {
    {
        .course = &Nav1CourseVar,
        .deviation = &Nav1DeviationVar,
        .glide_deviation = &Nav1GlideDeviationVar,
        .code = &Nav1CodeVar,
        .glide_flag = &Nav1GlideFlagVar,
        .to_from = &Nav1ToFromVar,
        .signal = &Nav1SignalVar,
        .relative_bearing = &Nav1RelBearingVar,
        .glide_active = &Nav1GlideActive,
        .glide_scale = GlideScaleRule::OneMinusFlag,
        .own_slot = OwnSlot::First,
        .annunciator_picture = 0,
        .course_left = KeyEvent::Nav1CourseLeftStep,
        .course_right = KeyEvent::Nav1CourseRightStep,
    },
    {
        .course = &Nav2CourseVar,
        .deviation = &Nav2DeviationVar,
        .glide_deviation = &Nav2GlideDeviationVar,
        .code = &Nav2CodeVar,
        .glide_flag = &Nav2GlideFlagVar,
        .to_from = &Nav2ToFromVar,
        .signal = &Nav2SignalVar,
        .relative_bearing = &Nav2RelBearingVar,
        .glide_active = &Nav2GlideActive,
        .glide_scale = GlideScaleRule::PlainAtOne,
        .own_slot = OwnSlot::Second,
        .annunciator_picture = 3,
        .course_left = KeyEvent::Nav2CourseLeftStep,
        .course_right = KeyEvent::Nav2CourseRightStep,
    },
    {
        .course = &Nav1CourseVar,
        .deviation = nullptr,
        .glide_deviation = nullptr,
        .code = nullptr,
        .glide_flag = nullptr,
        .to_from = nullptr,
        .signal = nullptr,
        .relative_bearing = nullptr,
        .glide_active = nullptr,
        .glide_scale = GlideScaleRule::OneMinusFlag,
        .own_slot = OwnSlot::First,
        .annunciator_picture = 6,
        .course_left = KeyEvent::Nav1CourseLeftStep,
        .course_right = KeyEvent::Nav1CourseRightStep,
    },
};

// Indexed by BearingSource - 2. Both labels are four characters wide, and both rows read the
// second own slot.
constexpr BearingSourceRow BearingSources[BearingSourceCount] = {
    {
        .label = "NAV2",
        .signal = &Nav2SignalVar,
        .relative_bearing = &Nav2RelBearingVar,
        .own_slot = OwnSlot::Second,
    },
    {
        .label = "GPS ",
        .signal = nullptr,
        .relative_bearing = nullptr,
        .own_slot = OwnSlot::Second,
    },
};

// The unsigned subtraction makes 0 wrap to the largest value, so the test rejects it along with
// values above 3. For example, 3 gives index 2 (GPS) and 4 gives 3, which is null.
const CdiSourceRow* SelectedCdiSource() {
    return CdiSource - 1 < CdiSourceCount ? &CdiSources[CdiSource - 1] : nullptr;
}

// Falls back to NAV1's row, so callers always get a course.
const CdiSourceRow& CourseSource() {
    const CdiSourceRow* source = SelectedCdiSource();
    return source ? *source : CdiSources[0];
}

const BearingSourceRow* SelectedBearingSource() {
    // The cast makes 0, 1 and negative values wrap past the count. So 2 selects NAV2, 3 selects
    // GPS and every other value gives null.
    const uint32_t index = static_cast<uint32_t>(BearingSource) - 2;
    return index < BearingSourceCount ? &BearingSources[index] : nullptr;
}

}  // namespace ehsi
