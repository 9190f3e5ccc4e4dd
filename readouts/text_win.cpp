// The readouts' formatters on the Windows build: integers through the system's formatter, distances through the C library.
#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "readouts/text.h"

// The distances must read as the native build's do (the same rounding, "nan" and "inf"), so they
// go through the runtime's C99 formatter, which the C++ runtime selects, not the system's own.
#if !defined(__USE_MINGW_ANSI_STDIO) || __USE_MINGW_ANSI_STDIO != 1
#error "the distance texts need the runtime's C99 snprintf"
#endif

namespace ehsi::readouts::text {

namespace {

// The system formatter never writes more than 1024 bytes, which is the scratch size; it returns
// the length written.
size_t Counted(Scratch& out, int result) {
    if (result < 0) {
        out.chars[0] = '\0';
        return 0;
    }
    const size_t length = static_cast<size_t>(result);
    return length < ScratchSize ? length : ScratchSize - 1;
}

}  // namespace

size_t Degrees(Scratch& out, int32_t value) {
    return Counted(out, wsprintfA(out.chars, "%03d", static_cast<int>(value)));
}

// The callers hand over at most IdentLimit characters of identifier, so the text fits the scratch.
size_t IdentBearing(Scratch& out, const char* ident, int32_t bearing) {
    return Counted(out, wsprintfA(out.chars, "%s %03d", ident, static_cast<int>(bearing)));
}

size_t Knots(Scratch& out, uint32_t knots) {
    return Counted(out, wsprintfA(out.chars, "%3u KT", static_cast<unsigned>(knots)));
}

size_t MilesTenths(Scratch& out, double miles) {
    return Counted(out, snprintf(out.chars, ScratchSize, "%4.1f Nm", miles));
}

size_t MilesWhole(Scratch& out, double miles) {
    return Counted(out, snprintf(out.chars, ScratchSize, "%4.0f Nm", miles));
}

}  // namespace ehsi::readouts::text
