// The distance texts, the same on every platform: the module's own formatter writes them, so a
// comma locale set elsewhere in the process, or the x87 precision the host left, never shows.
#include <cstring>

#include "decimal/fixed.h"
#include "readouts/text.h"

namespace ehsi::readouts::text {

namespace {

static_assert(decimal::FixedLongest + sizeof " Nm" <= ScratchSize);

size_t WithUnit(Scratch& out, size_t length) {
    memcpy(out.chars + length, " Nm", sizeof " Nm");
    return length + sizeof " Nm" - 1;
}

}  // namespace

size_t MilesTenths(Scratch& out, double miles) {
    return WithUnit(out, decimal::Fixed(out.chars, miles, 4, decimal::Places::One));
}

size_t MilesWhole(Scratch& out, double miles) {
    return WithUnit(out, decimal::Fixed(out.chars, miles, 4, decimal::Places::None));
}

}  // namespace ehsi::readouts::text
