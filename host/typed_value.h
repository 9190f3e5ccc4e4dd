// Values typed by the variable catalogue: a number, integer or text that a file or request gives is
// checked against the variable's kind and converted here, once, where it enters; the store and the
// timeline only ever see values of the right kind.
#pragma once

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

// The one set of conversion rules. Numeric variables take any finite number, or a text that holds
// one; integer and bit-set variables take whole numbers from 0 to 2^32 - 1, or a text that holds
// one in decimal or 0x-prefixed hexadecimal; text variables take texts. Anything else is refused
// with a message that names the variable and the value.
bool ToTypedValue(const CatalogueEntry& entry, const Scalar& in, TypedValue* out,
                  std::string* error);

// The value as a short text for notes and logs: numbers so that they read back exactly.
std::string ValueText(const TypedValue& value);

}  // namespace ehsi::host
