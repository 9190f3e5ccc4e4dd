// What every readout callback shares: the pacing rule and the bounded writes into the host's text buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/elements.h"
#include "readouts/readouts.h"
#include "state/sources.h"

namespace ehsi::readouts {

using TextBuilder = void (*)(StringElement& element);

// The pacing every readout applies on every call: when the tick has reached the deadline, or has
// fallen back by more than the tolerance, the deadline moves on and build writes the text; between
// rebuilds nothing is looked up or written. Returns the deadline.
double Paced(Readout readout, ElementHeader* element, TextBuilder build);

// A signal counts as received only when it is greater than 0; NaN is no signal. Looks it up.
bool Received(HostVariable& signal);

// The element's own variable that a source's row names.
inline const HostVariable& OwnVariable(const StringElement& element, OwnSlot slot) {
    return slot == OwnSlot::First ? element.first : element.second;
}

// Each writes into the element's buffer at most its maximum characters and the terminator: that is
// the only size the module knows of the buffer the host supplied. A text too long is cut at its
// end.
void WriteText(StringElement& element, const char* text);
void WriteDegrees(StringElement& element, int32_t degrees);   // "%03d"
void WriteKnots(StringElement& element, uint32_t knots);      // "%3u KT"
void WriteMilesTenths(StringElement& element, double miles);  // "%4.1f Nm"
void WriteMilesWhole(StringElement& element, double miles);   // "%4.0f Nm"
// "%s %03d", with the identifier cut so that the space and the bearing show whole. A null
// identifier (a text variable the host never filled) prints as an empty one.
void WriteIdentBearing(StringElement& element, const char* ident, int32_t bearing);

}  // namespace ehsi::readouts
