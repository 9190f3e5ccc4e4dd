// The readouts' integer formatters on the native build, written here exactly as the Windows system formatter writes them.
#include <cstring>

#include "readouts/text.h"

namespace ehsi::readouts::text {

namespace {

// Writes the decimal digits of a number padded to a width. Zero padding goes between the sign and
// the digits ("%03d" gives -05), space padding before the sign.
size_t PutNumber(char* out, uint32_t magnitude, bool negative, size_t width, char pad) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const size_t used = count + (negative ? 1 : 0);
    const size_t padding = width > used ? width - used : 0;
    size_t length = 0;
    if (pad == ' ') {
        for (size_t i = 0; i < padding; ++i) {
            out[length++] = ' ';
        }
    }
    if (negative) {
        out[length++] = '-';
    }
    if (pad == '0') {
        for (size_t i = 0; i < padding; ++i) {
            out[length++] = '0';
        }
    }
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

// "%03d": the magnitude of INT32_MIN is taken in unsigned arithmetic, where it exists.
size_t PutDegrees(char* out, int32_t value) {
    const bool negative = value < 0;
    const uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return PutNumber(out, magnitude, negative, 3, '0');
}

size_t PutText(char* out, const char* text) {
    const size_t length = strlen(text);
    memcpy(out, text, length);
    return length;
}

size_t Finish(Scratch& out, size_t length) {
    out.chars[length] = '\0';
    return length;
}

}  // namespace

size_t Degrees(Scratch& out, int32_t value) {
    return Finish(out, PutDegrees(out.chars, value));
}

size_t IdentBearing(Scratch& out, const char* ident, int32_t bearing) {
    size_t length = strnlen(ident, IdentLimit);
    memcpy(out.chars, ident, length);
    out.chars[length++] = ' ';
    length += PutDegrees(out.chars + length, bearing);
    return Finish(out, length);
}

size_t Knots(Scratch& out, uint32_t knots) {
    size_t length = PutNumber(out.chars, knots, false, 3, ' ');
    length += PutText(out.chars + length, " KT");
    return Finish(out, length);
}

}  // namespace ehsi::readouts::text
