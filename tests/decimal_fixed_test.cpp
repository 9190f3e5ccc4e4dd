// The module's own distance formatter against the C library's "%4.1f" and "%4.0f" in the C locale:
// ties and near-ties written out, every kind of double, and a run of random values across the
// ranges the readouts see (EHSI_DECIMAL_VALUES sets how many; 10^7 in a run of its own).
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "decimal/fixed.h"

namespace {

using ehsi::decimal::Fixed;
using ehsi::decimal::FixedLongest;
using ehsi::decimal::Places;

std::string Ours(double value, Places places) {
    char out[FixedLongest + 1];
    const size_t length = Fixed(out, value, 4, places);
    EXPECT_EQ(length, std::string(out).size());
    return out;
}

// The C library's text; every NaN reads "nan" in the module, where glibc writes "-nan" for a NaN
// with its sign set.
std::string Library(double value, Places places) {
    char out[FixedLongest + 8];
    std::snprintf(out, sizeof out, places == Places::One ? "%4.1f" : "%4.0f",
                  std::isnan(value) ? std::fabs(value) : value);
    return out;
}

double Bits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}

struct Row {
    double value;
    Places places;
    const char* text;
};

// Ties are decided on the exact binary value: 0.25 and 2.5 are exact ties and go to the even
// digit; 0.35 is stored below its decimal and 0.45 and 4.65 above theirs. The rest are the
// values where a formatter running at reduced x87 precision, or rounding on a decimal
// approximation, goes wrong.
constexpr Row Ties[] = {
    {0.25, Places::One, " 0.2"},
    {0.75, Places::One, " 0.8"},
    {0.35, Places::One, " 0.3"},
    {0.45, Places::One, " 0.5"},
    {4.65, Places::One, " 4.7"},
    {0.05, Places::One, " 0.1"},
    {0.15, Places::One, " 0.1"},
    {99.95, Places::One, "100.0"},
    {99.94999999999999, Places::One, "99.9"},
    {5.99999999999999, Places::One, " 6.0"},
    {12.34, Places::One, "12.3"},
    {-0.04, Places::One, "-0.0"},
    {-0.0, Places::One, "-0.0"},
    {0.5, Places::None, "   0"},
    {1.5, Places::None, "   2"},
    {2.5, Places::None, "   2"},
    {100.5, Places::None, " 100"},
    {101.5, Places::None, " 102"},
    {0.49999999999999994, Places::None, "   0"},
    {100.008, Places::None, " 100"},
    {-0.5, Places::None, "  -0"},
    {4503599627370495.5, Places::None, "4503599627370496"},
    {4503599627370496.5, Places::One, "4503599627370496.0"},
    {1e23, Places::None, "99999999999999991611392"},
    {5e-324, Places::One, " 0.0"},
};

TEST(DecimalFixedTest, TiesAndNearTiesRoundOnTheExactValue) {
    for (const Row& row : Ties) {
        EXPECT_EQ(Ours(row.value, row.places), row.text) << std::hexfloat << row.value;
        EXPECT_EQ(Library(row.value, row.places), row.text) << std::hexfloat << row.value;
    }
}

// The ends of the double range and the values that are not numbers.
TEST(DecimalFixedTest, EveryKindOfDoubleReadsAsTheCLibraryWritesIt) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.0,
        -0.0,
        inf,
        -inf,
        std::nan(""),
        -std::nan(""),
        Bits(0x7FF0000000000001),
        Bits(0xFFF8000000000000),
        DBL_MAX,
        -DBL_MAX,
        DBL_MIN,
        -DBL_MIN,
        DBL_TRUE_MIN,
        1e300,
        -1e300,
        0x1p53,
        0x1p63,
        0x1p64,
        0x1p1023,
        0x1.fffffffffffffp52,
        0.05 * 0x1p-40,
        9.5,
        9.95,
        999.95,
    };
    for (double value : values) {
        for (Places places : {Places::None, Places::One}) {
            EXPECT_EQ(Ours(value, places), Library(value, places)) << std::hexfloat << value;
        }
    }
    EXPECT_EQ(Ours(std::nan(""), Places::One), " nan");
    EXPECT_EQ(Ours(-inf, Places::None), "-inf");
    EXPECT_EQ(Ours(-DBL_MAX, Places::One).size(), FixedLongest);
}

// How many random values to compare: 200,000 in ./ehsi test unless EHSI_DECIMAL_VALUES says.
uint64_t RandomCount() {
    const char* text = std::getenv("EHSI_DECIMAL_VALUES");
    return text ? std::strtoull(text, nullptr, 10) : 200000;
}

// Distances as the readouts meet them: DME miles from 0 to 400, GPS metres times 0.00054 out to
// 20,000 miles, values on and a few units in the last place beside every tenth and every half,
// negative and tiny values, and any bit pattern at all.
TEST(DecimalFixedTest, RandomValuesAcrossTheReadoutRangesMatchTheCLibrary) {
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> miles(0.0, 400.0);
    std::uniform_real_distribution<double> metres(0.0, 37e6);
    std::uniform_int_distribution<int64_t> tenths(-10000, 200000);
    std::uniform_int_distribution<int64_t> ulps(-4, 4);
    const uint64_t count = RandomCount();
    uint64_t differences = 0;
    for (uint64_t i = 0; i < count; ++i) {
        double value = 0.0;
        switch (i % 6) {
            case 0:
                value = miles(random);
                break;
            case 1:
                value = metres(random) * 0.00054;
                break;
            case 2:
                value = static_cast<double>(tenths(random)) / 10.0 + 0.05;
                break;
            case 3: {
                const double near = static_cast<double>(tenths(random)) / 20.0;
                value = Bits(std::bit_cast<uint64_t>(near) + static_cast<uint64_t>(ulps(random)));
                break;
            }
            case 4:
                value = -miles(random) * 1e-3;
                break;
            default:
                value = Bits(random());
                break;
        }
        for (Places places : {Places::None, Places::One}) {
            if (Ours(value, places) != Library(value, places) && ++differences <= 10) {
                ADD_FAILURE() << std::hexfloat << value << ": " << Ours(value, places) << " vs "
                              << Library(value, places);
            }
        }
    }
    EXPECT_EQ(differences, 0u) << "of " << count << " values";
    std::printf("compared %llu values in both forms with the C library's\n",
                static_cast<unsigned long long>(count));
}

}  // namespace
