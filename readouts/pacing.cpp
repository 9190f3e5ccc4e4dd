// The readouts' deadlines and the pacing rule they share.
#include "panel/convert.h"
#include "state/state.h"
#include "readouts/paced.h"

namespace ehsi::readouts {

constinit uint32_t ReadoutDeadline[ReadoutCount] = {};

// The tick is the tick count truncated, its low 32 bits kept, so pacing runs on past 2^31 and 2^32.
// All arithmetic is unsigned 32-bit: a deadline below the tolerance wraps the lower bound to the
// top of the range, and such a readout rebuilds on every call until its deadline passes the
// tolerance.
double Paced(Readout readout, ElementHeader* element, TextBuilder build) {
    const size_t index = ReadoutIndex(readout);
    const ReadoutPace& pace = ReadoutPacing[index];
    uint32_t& deadline = ReadoutDeadline[index];
    StringElement& string = AsString(element);
    const uint32_t tick = TruncateToLow32(string.third.value.number);
    if (tick >= deadline || tick < deadline - pace.BackstepTolerance) {
        deadline = tick + pace.RebuildPeriod;
        build(string);
    }
    return static_cast<double>(deadline);
}

}  // namespace ehsi::readouts
