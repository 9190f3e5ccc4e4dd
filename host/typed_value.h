// Values typed by the variable catalogue: a number, integer or text that a file or request gives is
// checked against the variable's kind and converted here, once, where it enters; the store and the
// timeline only ever see values of the right kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "panel/variables.h"

namespace ehsi::host {

// A scalar as a parser hands it over, before it meets a variable: an integer, a floating-point
// number, a text, or anything else (true, null, a list), which no variable takes.
using Scalar = std::variant<std::monostate, int64_t, double, std::string_view>;

// A value of a variable's own kind: a double for numeric variables, a 32-bit unsigned number for
// integer and bit-set variables, a string for text variables.
using TypedValue = std::variant<double, uint32_t, std::string>;

// The longest text a text variable takes, in bytes: far more than any readout shows, so that a
// person can see how the gauge cuts a long identifier short.
inline constexpr size_t LongestText = 1024;

// What a variable of each kind takes, in a person's words, by VariableKind, for the bench page's
// boxes (a text's length limit is LongestText): ToTypedValue's rules below.
inline constexpr const char* KindTakes[] = {
    "any number, also nan, inf, -inf",
    "a whole number from 0 to 4294967295, decimal or 0x hexadecimal",
    "a whole number from 0 to 4294967295, decimal or 0x hexadecimal",
    "any text without a zero byte",
};
static_assert(sizeof(KindTakes) / sizeof(KindTakes[0]) ==
              static_cast<size_t>(VariableKind::Text) + 1);

// The one set of conversion rules, for scenario files and bench requests alike: a variable takes
// any value its kind can hold, on purpose also the ones no simulator sends. Numeric variables take
// any number, NaN and the infinities included, or a text that holds one ("nan", "inf", "-inf",
// "1e999" reads as an infinity); integer and bit-set variables take whole numbers from 0 to
// 2^32 - 1, or a text that holds one in decimal or 0x-prefixed hexadecimal; text variables take
// texts of up to LongestText bytes without a zero byte, which the host's string could not hold.
// Anything else is refused with a message that names the variable and the value.
bool ToTypedValue(const CatalogueEntry& entry, const Scalar& in, TypedValue* out,
                  std::string* error);

// The value as a short text for notes and logs: numbers so that they read back exactly.
std::string ValueText(const TypedValue& value);

}  // namespace ehsi::host
