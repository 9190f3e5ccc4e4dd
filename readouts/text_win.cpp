// The readouts' integer formatters on the Windows build, through the system's formatter.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "readouts/text.h"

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

}  // namespace ehsi::readouts::text
