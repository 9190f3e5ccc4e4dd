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

}  // namespace ehsi
