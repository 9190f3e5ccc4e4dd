// The eleven paced text readouts: their pacing values and their text callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "design/design.h"
#include "panel/elements.h"

namespace ehsi::readouts {

// A readout by its element: the eleven stand together in the chain, in the order the host
// evaluates them.
using Readout = design::Element;
inline constexpr size_t ReadoutCount = design::ReadoutCount;

constexpr size_t ReadoutIndex(Readout readout) {
    return static_cast<size_t>(readout) - static_cast<size_t>(design::FirstReadout);
}

// A readout rebuilds when the tick reaches its deadline, then sets the deadline RebuildPeriod ticks
// on; a tick that falls more than BackstepTolerance below the deadline rebuilds at once.
struct ReadoutPace {
    Readout readout;
    uint32_t RebuildPeriod;
    uint32_t BackstepTolerance;
};

// clang-format off
inline constexpr ReadoutPace ReadoutPacing[] = {
    {.readout = Readout::HeadingReadout, .RebuildPeriod = 3, .BackstepTolerance = 9},
    {.readout = Readout::HeadingBugReadout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::CourseReadout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::GroundSpeedReadout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::CdiDistanceReadout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::Bearing1DistanceReadout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::Bearing2Label, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::Bearing1Label, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::Bearing2Readout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::Bearing1Readout, .RebuildPeriod = 6, .BackstepTolerance = 9},
    {.readout = Readout::CdiIdentReadout, .RebuildPeriod = 6, .BackstepTolerance = 18},
};
// clang-format on
static_assert(sizeof(ReadoutPacing) / sizeof(ReadoutPacing[0]) == ReadoutCount);

constexpr bool PacingInReadoutOrder() {
    for (size_t i = 0; i < ReadoutCount; ++i) {
        if (ReadoutIndex(ReadoutPacing[i].readout) != i) {
            return false;
        }
    }
    return true;
}
static_assert(PacingInReadoutOrder(), "the pacing table is indexed by the readout's place");

// The tick at or after which each readout next rebuilds; module-wide, starting at 0, so the first
// call of every readout rebuilds.
extern uint32_t ReadoutDeadline[ReadoutCount];

// The text callbacks. Each returns its readout's deadline, rebuilt or not.
double EHSI_HOSTCALL HeadingReadout(ElementHeader* element);
double EHSI_HOSTCALL HeadingBugReadout(ElementHeader* element);
double EHSI_HOSTCALL CourseReadout(ElementHeader* element);
double EHSI_HOSTCALL GroundSpeedReadout(ElementHeader* element);
double EHSI_HOSTCALL CdiDistanceReadout(ElementHeader* element);
double EHSI_HOSTCALL Bearing1DistanceReadout(ElementHeader* element);
double EHSI_HOSTCALL Bearing2Label(ElementHeader* element);
double EHSI_HOSTCALL Bearing1Label(ElementHeader* element);
double EHSI_HOSTCALL Bearing2Readout(ElementHeader* element);
double EHSI_HOSTCALL Bearing1Readout(ElementHeader* element);
double EHSI_HOSTCALL CdiIdentReadout(ElementHeader* element);

}  // namespace ehsi::readouts
