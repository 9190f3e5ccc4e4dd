// The module's one conversion of a double to an integer.
#pragma once

#include <cstdint>

namespace ehsi {

// Truncates toward zero. NaN, the infinities and values outside the 32-bit range give 0x80000000,
// which is what the 32-bit x86 conversion instruction gives, so every double has a defined result.
constexpr int32_t TruncateToInt32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int32_t>(value);
    }
    return INT32_MIN;
}

// Truncates toward zero and keeps the low 32 bits as an unsigned value, as a counter that wraps:
// 3e9 stays 3000000000, 2^32 + 5 gives 5, -1 gives 0xFFFFFFFF. NaN, the infinities and values
// beyond the 64-bit range have no such bits and give 0.
constexpr uint32_t TruncateToLow32(double value) {
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
    }
    return 0;
}

}  // namespace ehsi
