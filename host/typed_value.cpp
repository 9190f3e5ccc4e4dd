// The conversion of scalars from files and requests into values of a variable's kind, and their
// text for notes; the only place that decides what each kind of variable takes.
#include "host/typed_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace ehsi::host {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The shortest text that reads back as the same double.
std::string NumberText(double value) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The scalar as the file or request wrote it, quoted, for messages.
std::string Quoted(const Scalar& in) {
    return "'" +
           std::visit(Overloaded{
                          [](std::monostate) { return std::string("?"); },
                          [](int64_t value) { return std::to_string(value); },
                          [](double value) { return NumberText(value); },
                          [](std::string_view text) { return std::string(text); },
                      },
                      in) +
           "'";
}

// A whole text as a number, as strtod reads it; nothing when any of it is left over. Too large a
// number reads as an infinity.
std::optional<double> ParseNumber(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// A whole text as an unsigned number in decimal or 0x-prefixed hexadecimal; a leading 0 is a
// decimal digit, not a sign of octal.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string NotNumberOrText(const CatalogueEntry& entry) {
    return std::string("a value for ") + entry.name + " must be a number or a text";
}

bool ToNumber(const CatalogueEntry& entry, const Scalar& in, TypedValue* out, std::string* error) {
    std::optional<double> number;
    if (const int64_t* integer = std::get_if<int64_t>(&in)) {
        number = static_cast<double>(*integer);
    } else if (const double* real = std::get_if<double>(&in)) {
        number = *real;
    } else if (const std::string_view* text = std::get_if<std::string_view>(&in)) {
        number = ParseNumber(*text);
        if (!number) {
            *error = Quoted(in) + " is not a number for " + entry.name;
            return false;
        }
    } else {
        *error = NotNumberOrText(entry);
        return false;
    }
    *out = *number;
    return true;
}

bool ToInteger(const CatalogueEntry& entry, const Scalar& in, TypedValue* out, std::string* error) {
    std::optional<uint64_t> number;
    if (const int64_t* integer = std::get_if<int64_t>(&in)) {
        if (*integer >= 0) {
            number = static_cast<uint64_t>(*integer);
        }
    } else if (const double* real = std::get_if<double>(&in)) {
        // A whole floating-point number counts: a JSON client may well send 2 as 2.0.
        if (*real >= 0.0 && *real <= double{UINT32_MAX} && std::trunc(*real) == *real) {
            number = static_cast<uint64_t>(*real);
        }
    } else if (const std::string_view* text = std::get_if<std::string_view>(&in)) {
        number = ParseUnsigned(*text);
    } else {
        *error = NotNumberOrText(entry);
        return false;
    }
    if (!number || *number > UINT32_MAX) {
        *error = Quoted(in) + " is not a 32-bit unsigned number for " + entry.name;
        return false;
    }
    *out = static_cast<uint32_t>(*number);
    return true;
}

bool ToText(const CatalogueEntry& entry, const Scalar& in, TypedValue* out, std::string* error) {
    const std::string_view* text = std::get_if<std::string_view>(&in);
    if (!text) {
        *error = std::string(entry.name) + " takes a text in quotes";
        return false;
    }
    if (text->size() > LongestText) {
        *error = std::string(entry.name) + " takes at most " + std::to_string(LongestText) +
                 " bytes of text, not " + std::to_string(text->size());
        return false;
    }
    if (text->find('\0') != std::string_view::npos) {
        *error = std::string(entry.name) + " takes no zero byte: the host's text ends at one";
        return false;
    }
    *out = std::string(*text);
    return true;
}

}  // namespace

bool ToTypedValue(const CatalogueEntry& entry, const Scalar& in, TypedValue* out,
                  std::string* error) {
    switch (entry.kind) {
        case VariableKind::Numeric:
            return ToNumber(entry, in, out, error);
        case VariableKind::Integer:
        case VariableKind::BitSet:
            return ToInteger(entry, in, out, error);
        case VariableKind::Text:
            return ToText(entry, in, out, error);
    }
    *error = std::string("no conversion for ") + entry.name;
    return false;
}

std::string ValueText(const TypedValue& value) {
    return std::visit(Overloaded{
                          [](double number) { return NumberText(number); },
                          [](uint32_t integer) { return std::to_string(integer); },
                          [](const std::string& text) { return text; },
                      },
                      value);
}

}  // namespace ehsi::host
