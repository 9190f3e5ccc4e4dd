// The number readouts: distances, ground speed, course, heading bug and heading.
#include <bit>

#include "panel/convert.h"
#include "state/sources.h"
#include "state/state.h"
#include "state/services.h"
#include "readouts/paced.h"

namespace ehsi::readouts {

namespace {

// The host gives exactly -1.0 for a station without DME; only that bit pattern means it, so
// -1.0000001, -0.0 or a NaN are distances.
constexpr uint64_t NoDme = std::bit_cast<uint64_t>(-1.0);

void DmeDistance(StringElement& element, HostVariable& signal, double distance) {
    if (!Received(signal)) {
        WriteText(element, "      ");
    } else if (std::bit_cast<uint64_t>(distance) == NoDme) {
        WriteText(element, "--.- Nm");
    } else {
        WriteMilesTenths(element, distance);
    }
}

// Whole miles from 100 on. The test is on the distance itself, so 99.95 to 100 still takes the
// one-decimal form; NaN fails the test and takes it too.
void GpsDistance(StringElement& element) {
    const double miles =
        LookupVariable(GpsWaypointDistanceVar).value.number * MetresToNauticalMiles;
    if (miles >= 100.0) {
        WriteMilesWhole(element, miles);
    } else {
        WriteMilesTenths(element, miles);
    }
}

// A radio source's DME distance, or the GPS's distance to its waypoint; nothing without a source.
template <typename SourceRow>
void SourceDistance(StringElement& element, const SourceRow* source) {
    if (!source) {
        return;
    }
    if (source->signal) {
        DmeDistance(element, *source->signal, OwnVariable(element, source->own_slot).value.number);
    } else {
        GpsDistance(element);
    }
}

void BuildCdiDistance(StringElement& element) {
    SourceDistance(element, SelectedCdiSource());
}

void BuildBearing1Distance(StringElement& element) {
    SourceDistance(element, SelectedBearingSource());
}

// Always shown, with no reception test; "%3u" shows the truncated speed as unsigned.
void BuildGroundSpeed(StringElement& element) {
    const double knots = LookupVariable(GpsGroundSpeedVar).value.number * MetresPerSecondToKnots;
    WriteKnots(element, static_cast<uint32_t>(TruncateToInt32(knots)));
}

// Truncated, not rounded. GPS has no course of its own and shows NAV1's.
void BuildCourse(StringElement& element) {
    const double course = LookupVariable(*CourseSource().course).value.number;
    WriteDegrees(element, TruncateToInt32(course));
}

// Rounded and never wrapped: 359.5 shows 360.
void BuildRounded(StringElement& element) {
    WriteDegrees(element, TruncateToInt32(element.first.value.number + 0.5));
}

}  // namespace

double EHSI_HOSTCALL CdiDistanceReadout(ElementHeader* element) {
    return Paced(Readout::CdiDistanceReadout, element, BuildCdiDistance);
}

double EHSI_HOSTCALL Bearing1DistanceReadout(ElementHeader* element) {
    return Paced(Readout::Bearing1DistanceReadout, element, BuildBearing1Distance);
}

double EHSI_HOSTCALL GroundSpeedReadout(ElementHeader* element) {
    return Paced(Readout::GroundSpeedReadout, element, BuildGroundSpeed);
}

double EHSI_HOSTCALL CourseReadout(ElementHeader* element) {
    return Paced(Readout::CourseReadout, element, BuildCourse);
}

// The heading bug, from the element's own record.
double EHSI_HOSTCALL HeadingBugReadout(ElementHeader* element) {
    return Paced(Readout::HeadingBugReadout, element, BuildRounded);
}

// The heading from the element's own record, which the host refreshed for this call, not the one
// the compass card fetched.
double EHSI_HOSTCALL HeadingReadout(ElementHeader* element) {
    return Paced(Readout::HeadingReadout, element, BuildRounded);
}

}  // namespace ehsi::readouts
