// The module's one double-to-integer conversion, used by the GPS deviation: every double has a
// result.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>

#include "panel/convert.h"

namespace ehsi::test {
namespace {

// Inf and NaN are constexpr so that both the case table and the static_asserts below can use them.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of the table: a label printed on failure, the input double, and the int32 that
// TruncateToInt32 must return for it.
struct TruncateCase {
    const char* name;
    double value;
    int32_t expected;
};

// Out of range, NaN and the infinities give 0x80000000, as the 32-bit x86 conversion does.
constexpr TruncateCase TruncateCases[] = {
    {.name = "zero", .value = 0.0, .expected = 0},
    {.name = "negative zero", .value = -0.0, .expected = 0},
    {.name = "smallest subnormal", .value = 4.9406564584124654e-324, .expected = 0},
    {.name = "negative smallest subnormal", .value = -4.9406564584124654e-324, .expected = 0},
    {.name = "just below one", .value = 0.99999999999999989, .expected = 0},
    {.name = "just above minus one", .value = -0.99999999999999989, .expected = 0},
    {.name = "half", .value = 0.5, .expected = 0},
    {.name = "minus half", .value = -0.5, .expected = 0},
    {.name = "one and a half", .value = 1.5, .expected = 1},
    {.name = "minus one and a half", .value = -1.5, .expected = -1},
    {.name = "just below 127", .value = 126.99999999999997, .expected = 126},
    {.name = "just above minus 127", .value = -126.99999999999997, .expected = -126},
    {.name = "127", .value = 127.0, .expected = 127},
    {.name = "largest int32", .value = 2147483647.0, .expected = INT32_MAX},
    {.name = "largest int32 and a fraction", .value = 2147483647.9, .expected = INT32_MAX},
    {.name = "largest double below 2^31", .value = 2147483647.9999998, .expected = INT32_MAX},
    {.name = "2^31", .value = 2147483648.0, .expected = INT32_MIN},
    {.name = "smallest double above 2^31", .value = 2147483648.0000005, .expected = INT32_MIN},
    {.name = "smallest int32", .value = -2147483648.0, .expected = INT32_MIN},
    {.name = "smallest int32 and a fraction", .value = -2147483648.9, .expected = INT32_MIN},
    {.name = "closest double above -2^31-1", .value = -2147483648.9999995, .expected = INT32_MIN},
    {.name = "-2^31-1", .value = -2147483649.0, .expected = INT32_MIN},
    {.name = "just below -2^31-1", .value = -2147483649.0000005, .expected = INT32_MIN},
    {.name = "ten billion", .value = 1e10, .expected = INT32_MIN},
    {.name = "minus ten billion", .value = -1e10, .expected = INT32_MIN},
    {.name = "largest double", .value = DBL_MAX, .expected = INT32_MIN},
    {.name = "lowest double", .value = -DBL_MAX, .expected = INT32_MIN},
    {.name = "infinity", .value = Inf, .expected = INT32_MIN},
    {.name = "minus infinity", .value = -Inf, .expected = INT32_MIN},
    {.name = "NaN", .value = NaN, .expected = INT32_MIN},
    {.name = "negative NaN", .value = -NaN, .expected = INT32_MIN},
};

// In range, the fraction is dropped toward zero: -1.5 gives -1 and 2147483647.9 gives INT32_MAX.
// From 2147483648.0 up, and below the int32 range, the result is INT32_MIN.
TEST(TruncateToInt32Test, TruncatesTowardZeroAndGivesIntMinOutsideTheRange) {
    for (const TruncateCase& c : TruncateCases) {
        // Read through a volatile so that the conversion runs, under the sanitizers, at run time.
        const volatile double value = c.value;
        // The row's name goes into the failure message. EXPECT rather than ASSERT keeps the loop
        // going, so one run reports every failing row.
        EXPECT_EQ(TruncateToInt32(value), c.expected) << c.name;
    }
}

// The same edges in constant evaluation, where an out-of-range cast would not compile.
static_assert(TruncateToInt32(2147483647.9) == INT32_MAX);
// -2147483648.9 truncates toward zero to INT32_MIN itself, which is the same value the
// out-of-range cases give.
static_assert(TruncateToInt32(-2147483648.9) == INT32_MIN);
// The first value past the top of the range; in constant evaluation it must still give INT32_MIN
// rather than fail to compile.
static_assert(TruncateToInt32(2147483648.0) == INT32_MIN);
static_assert(TruncateToInt32(-Inf) == INT32_MIN);
// NaN compares false with everything, and in constant evaluation it too must give INT32_MIN.
static_assert(TruncateToInt32(NaN) == INT32_MIN);

}  // namespace
}  // namespace ehsi::test
