// The readouts' number formatting, one routine per text shape: integers through each platform's
// formatter (text_unix.cpp, text_win.cpp), distances through the module's own (miles.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ehsi::readouts::text {

// Every routine writes a zero-terminated text into a scratch buffer of this size and returns its
// length. 1024 bytes is the most the Windows integer formatter may ever write, and holds every
// double in the distance shapes (the largest, -DBL_MAX with one decimal, takes 315 characters).
// The callbacks copy from here into the host's smaller buffer.
inline constexpr size_t ScratchSize = 1024;

struct Scratch {
    char chars[ScratchSize];
};

// The longest identifier IdentBearing accepts: the rest of the scratch holds the space, the sign,
// ten digits and the terminator.
inline constexpr size_t IdentLimit = ScratchSize - 16;

size_t Degrees(Scratch& out, int32_t value);                            // "%03d"
size_t IdentBearing(Scratch& out, const char* ident, int32_t bearing);  // "%s %03d"
size_t Knots(Scratch& out, uint32_t knots);                             // "%3u KT"
size_t MilesTenths(Scratch& out, double miles);                         // "%4.1f Nm"
size_t MilesWhole(Scratch& out, double miles);                          // "%4.0f Nm"

}  // namespace ehsi::readouts::text
