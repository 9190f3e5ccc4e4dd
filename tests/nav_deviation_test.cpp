// Deviation bar offset, localizer and glideslope pointers and the glideslope scale, per pass.
#include <gtest/gtest.h>

#include <limits>

#include "tests/nav_fixture.h"

namespace ehsi::test {
namespace {

using host::AxisX;
using host::AxisY;
using host::Element;

// Infinite cross-track distances are used to check that the 5-mile limit also holds for values
// that no multiplication can bring back into range.
constexpr double Inf = std::numeric_limits<double>::infinity();

// One GPS row: a cross-track distance and the whole number of bar units the deviation bar must
// show for it.
struct GpsCase {
    const char* name;
    // Signed metres; the sign carries straight through to the units, so -1852 gives -25 and not
    // -26.
    double cross_track_metres;
    // Expected offset of the bar on its X axis, a whole number between -127 and 127.
    double units;
};

// Metres to nautical miles by the rounded 0.00054, limited to 5 miles, 25.4 units a mile, cut
// toward zero.
constexpr GpsCase GpsCases[] = {
    {.name = "OnTrack", .cross_track_metres = 0.0, .units = 0.0},
    {.name = "FiftyMetres", .cross_track_metres = 50.0, .units = 0.0},
    {.name = "MinusFiftyMetres", .cross_track_metres = -50.0, .units = 0.0},
    {.name = "OneMile", .cross_track_metres = 1852.0, .units = 25.0},
    {.name = "MinusOneMileCutTowardZero", .cross_track_metres = -1852.0, .units = -25.0},
    {.name = "RoundedFactorNotOneOver1852", .cross_track_metres = 583.3, .units = 8.0},
    {.name = "MinusRoundedFactor", .cross_track_metres = -583.3, .units = -8.0},
    {.name = "HundredUnits", .cross_track_metres = 7291.3, .units = 100.0},
    {.name = "ExactlyFiveMiles", .cross_track_metres = 9259.2592592592591, .units = 127.0},
    {.name = "ExactlyMinusFiveMiles", .cross_track_metres = -9259.2592592592591, .units = -127.0},
    {.name = "JustInsideFiveMiles", .cross_track_metres = 9259.2592592592573, .units = 126.0},
    {.name = "JustInsideMinusFiveMiles",
     .cross_track_metres = -9259.2592592592573,
     .units = -126.0},
    {.name = "JustBeyondFiveMiles", .cross_track_metres = 9259.2592592592609, .units = 127.0},
    {.name = "TenKilometresPinned", .cross_track_metres = 10000.0, .units = 127.0},
    {.name = "MinusTenKilometresPinned", .cross_track_metres = -10000.0, .units = -127.0},
    {.name = "HugePinned", .cross_track_metres = 1e300, .units = 127.0},
    {.name = "InfinityPinned", .cross_track_metres = Inf, .units = 127.0},
    {.name = "MinusInfinityPinned", .cross_track_metres = -Inf, .units = -127.0},
};

// The limit rows land exactly on 5 miles and on the double just below it; 5.0 * 25.4 is 127.
static_assert(9259.2592592592591 * 0.00054 == 5.0);
// The double just below the limit stays under 5 miles, so its 126.99… units are cut to 126 rather
// than reaching 127.
static_assert(9259.2592592592573 * 0.00054 < 5.0);
// 5 miles gives exactly 127 units, so the limit rows and the pinned rows can use EXPECT_EQ with
// 127 and no tolerance.
static_assert(5.0 * 25.4 == 127.0);
// With 1/1852 the factor row would cut to 7 and the hundred row to 99.
static_assert(583.3 / 1852.0 * 25.4 < 8.0);
// Worked case: 7291.3 × 0.00054 × 25.4 ≈ 100.007 and is cut to 100, while 7291.3 / 1852 × 25.4 ≈
// 99.9996 would be cut to 99.
static_assert(7291.3 / 1852.0 * 25.4 < 100.0);

// Lets gtest print a failing row by its name rather than as raw bytes.
void PrintTo(const GpsCase& c, std::ostream* os) {
    *os << c.name;
}

using GpsDeviationTest = NavTableTest<GpsCase>;

// Checks the GPS bar offset row by row, starting from a fresh module with GPS selected.
TEST_P(GpsDeviationTest, CrossTrackBecomesWholeUnitsPinnedAtFiveMiles) {
    const GpsCase& c = GetParam();
    Select(Cdi::Gps);
    // If the bar read this value on GPS, the OnTrack row would show 40 instead of 0.
    Set(Token::Nav1Deviation, 40.0);  // the bar's own variable, not used on GPS
    Set(Token::GpsCrossTrack, c.cross_track_metres);
    Pass();
    // The X axis carries the bar's sideways offset. Its rotation is checked separately, in the
    // pass-order test.
    EXPECT_EQ(Value(Element::DeviationBar, AxisX), c.units);
}

// RowName names each instance after the row's name field, for example
// Rows/GpsDeviationTest.OneMile/….
INSTANTIATE_TEST_SUITE_P(Rows, GpsDeviationTest, ::testing::ValuesIn(GpsCases), RowName());

// One row for the selected source: the code and the two deviations written to it, then what the
// bar, the two pointers and the glideslope scale must show.
struct CodeCase {
    const char* name;
    Cdi source;
    // Only bit 0x80 (localizer) and bit 0x40 (glideslope) matter here. The rows with other bits
    // set show that those bits change nothing.
    uint32_t code;
    double deviation;
    double glide_deviation;
    bool localizer_shown;
    bool glideslope_shown;
    // Glideslope scale picture: -1 for none, 0 when shown with a valid flag.
    double scale;
    // Expected bar offset. It follows the selected deviation on NAV1 and NAV2 whatever the code
    // is, and reads 0 on GPS.
    double bar;
};

// The selected receiver's code alone decides; reception is never consulted (both signals are 0).
// The other receiver holds the opposite code and other deviations, so reading it shows.
constexpr CodeCase CodeCases[] = {
    {.name = "Nav1NoStationBarStillFollows",
     .source = Cdi::Nav1,
     .code = 0x00,
     .deviation = 40.0,
     .glide_deviation = -30.0,
     .localizer_shown = false,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 40.0},
    {.name = "Nav1LocalizerNegatedAgainstTheBar",
     .source = Cdi::Nav1,
     .code = 0x80,
     .deviation = 40.0,
     .glide_deviation = -30.0,
     .localizer_shown = true,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 40.0},
    {.name = "Nav1GlideslopeOnlyNotNegated",
     .source = Cdi::Nav1,
     .code = 0x40,
     .deviation = -12.5,
     .glide_deviation = -30.0,
     .localizer_shown = false,
     .glideslope_shown = true,
     .scale = 0.0,
     .bar = -12.5},
    {.name = "Nav1Ils",
     .source = Cdi::Nav1,
     .code = 0xC0,
     .deviation = -12.5,
     .glide_deviation = 30.0,
     .localizer_shown = true,
     .glideslope_shown = true,
     .scale = 0.0,
     .bar = -12.5},
    {.name = "Nav1AnyMaskedBitCounts",
     .source = Cdi::Nav1,
     .code = 0x81,
     .deviation = 1000.0,
     .glide_deviation = 30.0,
     .localizer_shown = true,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 1000.0},
    {.name = "Nav1OtherBitsOnly",
     .source = Cdi::Nav1,
     .code = 0xFFFFFF3F,
     .deviation = 40.0,
     .glide_deviation = 30.0,
     .localizer_shown = false,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 40.0},
    {.name = "Nav2NoStation",
     .source = Cdi::Nav2,
     .code = 0x00,
     .deviation = 40.0,
     .glide_deviation = -30.0,
     .localizer_shown = false,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 40.0},
    {.name = "Nav2Localizer",
     .source = Cdi::Nav2,
     .code = 0x80,
     .deviation = 40.0,
     .glide_deviation = -30.0,
     .localizer_shown = true,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 40.0},
    {.name = "Nav2GlideslopeOnly",
     .source = Cdi::Nav2,
     .code = 0x40,
     .deviation = -12.5,
     .glide_deviation = -30.0,
     .localizer_shown = false,
     .glideslope_shown = true,
     .scale = 0.0,
     .bar = -12.5},
    {.name = "Nav2AllBits",
     .source = Cdi::Nav2,
     .code = 0xFFFFFFFF,
     .deviation = 1000.0,
     .glide_deviation = 30.0,
     .localizer_shown = true,
     .glideslope_shown = true,
     .scale = 0.0,
     .bar = 1000.0},
    {.name = "GpsShowsNeitherPointerNorScale",
     .source = Cdi::Gps,
     .code = 0xFFFFFFFF,
     .deviation = 40.0,
     .glide_deviation = 30.0,
     .localizer_shown = false,
     .glideslope_shown = false,
     .scale = -1.0,
     .bar = 0.0},
};

// Prints a failing row by its name.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

using CodeBitsTest = NavTableTest<CodeCase>;

// Writes the row to the selected receiver and the opposite data to the other receiver, then checks
// every deviation element after a single pass.
TEST_P(CodeBitsTest, PointersAndScaleFollowTheCodeBits) {
    const CodeCase& c = GetParam();
    Select(c.source);
    // This is false for GPS, so GPS rows write their code and deviations into NAV1's variables.
    // The bar must still ignore them.
    const bool nav2 = c.source == Cdi::Nav2;
    SetCode(nav2 ? Token::Nav2Code : Token::Nav1Code, c.code);
    Set(nav2 ? Token::Nav2Deviation : Token::Nav1Deviation, c.deviation);
    Set(nav2 ? Token::Nav2GlideDeviation : Token::Nav1GlideDeviation, c.glide_deviation);
    // A flag of 1.0 is a valid glideslope, so the scale shows picture 0 whenever the code has the
    // glideslope bit.
    Set(nav2 ? Token::Nav2GlideFlag : Token::Nav1GlideFlag, 1.0);
    // On GPS nothing more is written, so NAV2 keeps its zeroed variables.
    if (c.source != Cdi::Gps) {
        // XOR with 0xC0 flips both meaningful bits. For example, NAV1 localizer-only (0x80) leaves
        // NAV2 glideslope-only (0x40), so reading the wrong receiver changes which pointers show.
        SetCode(nav2 ? Token::Nav1Code : Token::Nav2Code, c.code ^ 0xC0);
        Set(nav2 ? Token::Nav1Deviation : Token::Nav2Deviation, -7.0);
        Set(nav2 ? Token::Nav1GlideDeviation : Token::Nav2GlideDeviation, 11.0);
    }
    Pass();

    // A hidden pointer must also read 0 on its axis, so no stale position is left behind it.
    EXPECT_EQ(Value(Element::DeviationBar, AxisX), c.bar);
    EXPECT_EQ(Value(Element::GlideslopeScale), c.scale);
    EXPECT_EQ(Hidden(Element::LocalizerPointer), !c.localizer_shown);
    // The localizer pointer moves opposite to the deviation: 40 gives -40. Hidden, it reads 0.
    EXPECT_EQ(Value(Element::LocalizerPointer, AxisX), c.localizer_shown ? -c.deviation : 0.0);
    EXPECT_EQ(Hidden(Element::GlideslopePointer), !c.glideslope_shown);
    EXPECT_EQ(Value(Element::GlideslopePointer, AxisY),
              c.glideslope_shown ? c.glide_deviation : 0.0);
}

// Instantiates one test per CodeCases row, each on a fresh module.
INSTANTIATE_TEST_SUITE_P(Rows, CodeBitsTest, ::testing::ValuesIn(CodeCases), RowName());

using HiddenBitTest = NavTest;

// Shown, hidden, shown again: the bit is written on every pass, by the code and by the source, and
// no other drawing flag moves.
TEST_F(HiddenBitTest, PointersRewriteTheirHiddenBitEveryPass) {
    // The deviations are set once. Each step changes only NAV1's code or the source, so any change
    // in a pointer comes from those two.
    Set(Token::Nav1Deviation, 40.0);
    Set(Token::Nav1GlideDeviation, 30.0);
    // nav_presses counts NAV presses made before the step's pass, counted from wherever the
    // previous step left the source. Two presses from NAV1 reach GPS, and one more returns to
    // NAV1.
    struct Step {
        const char* what;
        int nav_presses;
        uint32_t code;
        bool localizer_hidden;
        bool glideslope_hidden;
    };
    // The order matters: each hidden state is followed by a shown one, so a hidden bit that was
    // set but never cleared would fail the next step.
    constexpr Step Steps[] = {
        {.what = "ILS",
         .nav_presses = 0,
         .code = 0xC0,
         .localizer_hidden = false,
         .glideslope_hidden = false},
        {.what = "station lost",
         .nav_presses = 0,
         .code = 0x00,
         .localizer_hidden = true,
         .glideslope_hidden = true},
        {.what = "ILS again",
         .nav_presses = 0,
         .code = 0xC0,
         .localizer_hidden = false,
         .glideslope_hidden = false},
        {.what = "to GPS",
         .nav_presses = 2,
         .code = 0xC0,
         .localizer_hidden = true,
         .glideslope_hidden = true},
        {.what = "back to NAV1",
         .nav_presses = 1,
         .code = 0xC0,
         .localizer_hidden = false,
         .glideslope_hidden = false},
        {.what = "localizer only",
         .nav_presses = 0,
         .code = 0x80,
         .localizer_hidden = false,
         .glideslope_hidden = true},
        {.what = "glideslope only",
         .nav_presses = 0,
         .code = 0x40,
         .localizer_hidden = true,
         .glideslope_hidden = false},
    };
    // Steps run in order on one module, so each step inherits the source and the pointer state of
    // the step before it.
    for (const Step& step : Steps) {
        // Labels any failure with the step's description.
        SCOPED_TRACE(step.what);
        // The code is written after the press and before the pass, so the pass sees both changes
        // at once.
        PressNav(step.nav_presses);
        SetCode(Token::Nav1Code, step.code);
        Pass();
        // Apart from HiddenBit the flags must stay exactly 0x7. Any other bit the callbacks
        // touched would break the equality.
        EXPECT_EQ(Flags(Element::LocalizerPointer), 0x7u | (step.localizer_hidden ? HiddenBit : 0));
        EXPECT_EQ(Flags(Element::GlideslopePointer),
                  0x7u | (step.glideslope_hidden ? HiddenBit : 0));
        // A shown localizer reads -40 from the deviation of 40, and a shown glideslope pointer
        // reads 30 unchanged. Hidden, both read 0.
        EXPECT_EQ(Value(Element::LocalizerPointer, AxisX), step.localizer_hidden ? 0.0 : -40.0);
        EXPECT_EQ(Value(Element::GlideslopePointer, AxisY), step.glideslope_hidden ? 0.0 : 30.0);
    }
}

// One row: the source, the glideslope flag written to it, and the scale picture it must give.
struct ScaleCase {
    const char* name;
    Cdi source;
    double glide_flag;
    double scale;
};

// Both receivers agree on 1.0 (plain) and 0.0 (crossed out); in between NAV1 returns 1 minus the
// flag and NAV2 returns 1 unless the flag is exactly 1.0.
constexpr ScaleCase ScaleCases[] = {
    {.name = "Nav1Valid", .source = Cdi::Nav1, .glide_flag = 1.0, .scale = 0.0},
    {.name = "Nav2Valid", .source = Cdi::Nav2, .glide_flag = 1.0, .scale = 0.0},
    {.name = "Nav1Invalid", .source = Cdi::Nav1, .glide_flag = 0.0, .scale = 1.0},
    {.name = "Nav2Invalid", .source = Cdi::Nav2, .glide_flag = 0.0, .scale = 1.0},
    {.name = "Nav1Quarter", .source = Cdi::Nav1, .glide_flag = 0.25, .scale = 0.75},
    {.name = "Nav2Quarter", .source = Cdi::Nav2, .glide_flag = 0.25, .scale = 1.0},
    {.name = "Nav1Half", .source = Cdi::Nav1, .glide_flag = 0.5, .scale = 0.5},
    {.name = "Nav2Half", .source = Cdi::Nav2, .glide_flag = 0.5, .scale = 1.0},
    {.name = "Nav1JustBelowOne",
     .source = Cdi::Nav1,
     .glide_flag = 0.99999999999999989,
     .scale = 1.1102230246251565e-16},
    {.name = "Nav2JustBelowOne",
     .source = Cdi::Nav2,
     .glide_flag = 0.99999999999999989,
     .scale = 1.0},
    // Outside 0 to 1 the flag is no valid signal for either receiver, and 1 minus it would name a
    // picture the scale does not have.
    {.name = "Nav1AboveOne", .source = Cdi::Nav1, .glide_flag = 1.5, .scale = 1.0},
    {.name = "Nav1Two", .source = Cdi::Nav1, .glide_flag = 2.0, .scale = 1.0},
    {.name = "Nav1Negative", .source = Cdi::Nav1, .glide_flag = -3.0, .scale = 1.0},
    {.name = "Nav1Huge", .source = Cdi::Nav1, .glide_flag = 1.5e12, .scale = 1.0},
    {.name = "Nav1NaN",
     .source = Cdi::Nav1,
     .glide_flag = std::numeric_limits<double>::quiet_NaN(),
     .scale = 1.0},
    {.name = "Nav2Negative", .source = Cdi::Nav2, .glide_flag = -3.0, .scale = 1.0},
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

using GlideslopeScaleTest = NavTableTest<ScaleCase>;

// Checks the scale picture for one glideslope flag on the selected receiver.
TEST_P(GlideslopeScaleTest, ReceiversDifferOnlyBetweenZeroAndOne) {
    const ScaleCase& c = GetParam();
    Select(c.source);
    // Both receivers are glideslope-only (0x40), so the scale shows for either NAV source and only
    // the flag decides the picture.
    SetCode(Token::Nav1Code, 0x40);
    SetCode(Token::Nav2Code, 0x40);
    // The other receiver's flag is the opposite, so reading the wrong one shows.
    const bool nav2 = c.source == Cdi::Nav2;
    // The row's flag goes to the selected receiver only.
    Set(nav2 ? Token::Nav2GlideFlag : Token::Nav1GlideFlag, c.glide_flag);
    // The other receiver gets the complement. For example, 0.25 leaves 0.75 on the other one and
    // 1.0 leaves 0.0 (crossed out), so reading the wrong flag changes the picture.
    Set(nav2 ? Token::Nav1GlideFlag : Token::Nav2GlideFlag, 1.0 - c.glide_flag);
    Pass();
    // For a NaN row the check still holds, because the expected picture is a plain 1.0.
    EXPECT_EQ(Value(Element::GlideslopeScale), c.scale);
}

// Instantiates one test per ScaleCases row, each named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, GlideslopeScaleTest, ::testing::ValuesIn(ScaleCases), RowName());

}  // namespace
}  // namespace ehsi::test
