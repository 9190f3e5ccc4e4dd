// The readouts' writes into the host's text buffers, each bounded by the element's maximum characters.
#include <cstring>

#include "state/services.h"
#include "state/state.h"
#include "readouts/paced.h"
#include "readouts/text.h"

namespace ehsi::readouts {

namespace {

// Characters the host's buffer holds before its terminator.
size_t Capacity(const StringElement& element) {
    return element.max_chars > 0 ? static_cast<size_t>(element.max_chars) : 0;
}

void Write(StringElement& element, const char* text, size_t length) {
    if (!element.text) {
        return;  // the host has not supplied a buffer yet
    }
    const size_t kept = length < Capacity(element) ? length : Capacity(element);
    memcpy(element.text, text, kept);
    element.text[kept] = '\0';
}

}  // namespace

bool Received(HostVariable& signal) {
    return LookupVariable(signal).value.number > 0.0;
}

void WriteText(StringElement& element, const char* text) {
    Write(element, text, strlen(text));
}

void WriteDegrees(StringElement& element, int32_t degrees) {
    text::Scratch scratch;
    Write(element, scratch.chars, text::Degrees(scratch, degrees));
}

void WriteKnots(StringElement& element, uint32_t knots) {
    text::Scratch scratch;
    Write(element, scratch.chars, text::Knots(scratch, knots));
}

void WriteMilesTenths(StringElement& element, double miles) {
    text::Scratch scratch;
    Write(element, scratch.chars, text::MilesTenths(scratch, miles));
}

void WriteMilesWhole(StringElement& element, double miles) {
    text::Scratch scratch;
    Write(element, scratch.chars, text::MilesWhole(scratch, miles));
}

// The text without an identifier measures the space and the bearing; the identifier gets what the
// buffer has left. Should the bearing alone be too long (never for a bearing from 0 to 360), the
// text is cut at its end like every other.
void WriteIdentBearing(StringElement& element, const char* ident, int32_t bearing) {
    text::Scratch scratch;
    const size_t tail = text::IdentBearing(scratch, "", bearing);
    size_t room = Capacity(element) > tail ? Capacity(element) - tail : 0;
    room = room < text::IdentLimit ? room : text::IdentLimit;
    char kept[text::IdentLimit + 1];
    const size_t length = ident ? strnlen(ident, room) : 0;
    memcpy(kept, ident ? ident : "", length);
    kept[length] = '\0';
    Write(element, scratch.chars, text::IdentBearing(scratch, kept, bearing));
}

}  // namespace ehsi::readouts
