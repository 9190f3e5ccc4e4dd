// Fixed-point texts of doubles from their bits: the integer and fraction split exactly, the
// rounding decided on the exact remainder, the digits drawn from a small bignum on the stack.
#include "decimal/fixed.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace ehsi::decimal {

namespace {

constexpr int MantissaBits = 52;
constexpr uint64_t MantissaMask = (uint64_t{1} << MantissaBits) - 1;
constexpr uint32_t ExponentAll = 0x7FF;
constexpr int ExponentBias = 1023;

// The largest double is below 2^1024; with one place more it is below 2^1028: 33 words of 32 bits.
constexpr size_t Words = 33;
constexpr uint32_t Chunk = 1000000000;  // nine decimal digits per division
constexpr size_t ChunkDigits = 9;

// A magnitude already rounded to an integer count of the last place, as little-endian words.
struct Magnitude {
    uint32_t words[Words];
    size_t used;
};

// count << shift, for a count below 2^64 and a shift that keeps it below 2^(32 * Words).
Magnitude Shifted(uint64_t count, unsigned shift) {
    Magnitude m{};
    const size_t skip = shift / 32;
    const unsigned bits = shift % 32;
    const uint32_t parts[2] = {static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    uint32_t carry = 0;
    size_t i = skip;
    for (uint32_t part : parts) {
        m.words[i++] = (bits == 0 ? part : part << bits) | carry;
        carry = bits == 0 ? 0 : part >> (32 - bits);
    }
    m.words[i++] = carry;
    m.used = i;
    while (m.used > 0 && m.words[m.used - 1] == 0) {
        --m.used;
    }
    return m;
}

// Divides in place by one nine-digit chunk and returns the remainder.
uint32_t DivideByChunk(Magnitude& m) {
    uint64_t remainder = 0;
    for (size_t i = m.used; i-- > 0;) {
        const uint64_t part = (remainder << 32) | m.words[i];
        m.words[i] = static_cast<uint32_t>(part / Chunk);
        remainder = part % Chunk;
    }
    while (m.used > 0 && m.words[m.used - 1] == 0) {
        --m.used;
    }
    return static_cast<uint32_t>(remainder);
}

// The decimal digits of m, most significant first, at least one; returns their count. digits
// holds FixedLongest characters.
size_t Digits(Magnitude m, char* digits) {
    char reversed[FixedLongest + ChunkDigits];
    size_t count = 0;
    do {
        uint32_t chunk = DivideByChunk(m);
        for (size_t i = 0; i < ChunkDigits; ++i) {
            reversed[count++] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    } while (m.used > 0);
    while (count > 1 && reversed[count - 1] == '0') {
        --count;
    }
    for (size_t i = 0; i < count; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    return count;
}

// |value| * 10^places rounded to an integer, nearest with ties to even, for a finite value.
Magnitude Scaled(uint64_t bits, Places places) {
    const uint32_t exponent_field = static_cast<uint32_t>(bits >> MantissaBits) & ExponentAll;
    uint64_t mantissa = bits & MantissaMask;
    int exponent = 1 - ExponentBias - MantissaBits;  // subnormals
    if (exponent_field != 0) {
        mantissa |= uint64_t{1} << MantissaBits;
        exponent = static_cast<int>(exponent_field) - ExponentBias - MantissaBits;
    }
    // Below 2^53 * 10: the exact value is scaled / 2^-exponent.
    const uint64_t scaled = places == Places::One ? mantissa * 10 : mantissa;
    if (exponent >= 0) {
        return Shifted(scaled, static_cast<unsigned>(exponent));
    }
    const unsigned shift = static_cast<unsigned>(-exponent);
    if (shift >= 64) {
        return Shifted(0, 0);  // below 2^57 / 2^64: under half the last place
    }
    const uint64_t whole = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    const bool up = rest > half || (rest == half && (whole & 1) != 0);
    return Shifted(whole + (up ? 1 : 0), 0);
}

}  // namespace

size_t Fixed(char* out, double value, size_t width, Places places) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const uint32_t exponent_field = static_cast<uint32_t>(bits >> MantissaBits) & ExponentAll;

    char body[FixedLongest];
    size_t length = 0;
    if (exponent_field == ExponentAll && (bits & MantissaMask) != 0) {
        memcpy(body, "nan", 3);
        length = 3;
    } else {
        if (negative) {
            body[length++] = '-';
        }
        if (exponent_field == ExponentAll) {
            memcpy(body + length, "inf", 3);
            length += 3;
        } else {
            char digits[FixedLongest];
            size_t count = Digits(Scaled(bits, places), digits);
            const size_t after = places == Places::One ? 1 : 0;
            // At least one digit before the point: 0.3 is "3" tenths.
            for (; count < after + 1; ++count) {
                memmove(digits + 1, digits, count);
                digits[0] = '0';
            }
            memcpy(body + length, digits, count - after);
            length += count - after;
            if (after != 0) {
                body[length++] = '.';
                memcpy(body + length, digits + count - after, after);
                length += after;
            }
        }
    }
    const size_t padding = width > length ? width - length : 0;
    memset(out, ' ', padding);
    memcpy(out + padding, body, length);
    out[padding + length] = '\0';
    return padding + length;
}

}  // namespace ehsi::decimal
