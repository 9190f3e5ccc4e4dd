// Doubles written as the C library's "%W.Pf" writes them in the C locale, in integer arithmetic
// alone: neither the floating-point state nor the locale of the process can change a character.
#pragma once

#include <cstddef>

namespace ehsi::decimal {

// Digits after the point: the readouts use none and one.
enum class Places : unsigned char { None = 0, One = 1 };

// The longest text, without its terminator: -DBL_MAX with one decimal (309 digits, the sign, the
// point and the decimal).
inline constexpr size_t FixedLongest = 312;

// Writes value into out (FixedLongest + 1 bytes at least, or width + 1 if that is more) as
// "%<width>.<places>f" in the C locale and returns the text's length. The exact binary value is
// rounded to the nearest, a tie to the even digit; the sign is kept whenever it is set ("-0.0",
// and "-0.0" for -0.04); infinities read "inf" and "-inf" and every NaN "nan", whatever its sign.
size_t Fixed(char* out, double value, size_t width, Places places);

}  // namespace ehsi::decimal
