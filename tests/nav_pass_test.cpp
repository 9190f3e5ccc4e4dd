// One update pass as the navigation display sees it: the heading and the glideslope flags in chain
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "tests/nav_fixture.h"

namespace ehsi::test {
namespace {

using host::AxisRotation;
using host::Element;

using PassOrderTest = NavTest;

// The compass card fetches the heading first; the heading bug, the course pointer, the deviation
// bar and bearing pointer 1 (on GPS) all turn with the new value in the very pass that fetched it.
TEST_F(PassOrderTest, HeadingChangeReachesEveryReaderInTheSamePass) {
    Select(Brg::Gps);
    Set(Token::HeadingBug, 30.0);
    Set(Token::Nav1Course, 350.0);
    Set(Token::GpsWaypointBearingDeg, 10.0);
    struct Step {
        double heading;
        double bug;
        double course;
        double pointer1;
    };
    constexpr Step Steps[] = {
        {.heading = 10.0, .bug = -69.5, .course = 340.5, .pointer1 = -89.5},
        {.heading = 350.0, .bug = -409.5, .course = 0.5, .pointer1 = -429.5},
        {.heading = 0.0, .bug = -59.5, .course = 350.5, .pointer1 = -79.5},
    };
    for (const Step& step : Steps) {
        SCOPED_TRACE(step.heading);
        Set(Token::Heading, step.heading);
        host().ClearCalls();
        Pass();
        EXPECT_EQ(Value(Element::CompassCard, AxisRotation), step.heading);
        EXPECT_EQ(Value(Element::HeadingBugMarker), step.bug);
        EXPECT_EQ(Value(Element::CoursePointer), step.course);
        EXPECT_EQ(Value(Element::DeviationBar, AxisRotation), step.course);
        EXPECT_EQ(Value(Element::BearingPointer1), step.pointer1);
        const std::vector<Token> lookups = Lookups();
        ASSERT_FALSE(lookups.empty());
        EXPECT_EQ(lookups.front(), Token::Heading);
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), Token::Heading), 1);
    }
}

// The glideslope scale writes the selected receiver's flag before the annunciator reads it, in the
// same pass; a flag left over from an earlier pass or another receiver never shows.
TEST_F(PassOrderTest, AnnunciatorReadsTheGlideslopeFlagOfThisPass) {
    Set(Token::Nav1GlideFlag, 1.0);
    Set(Token::Nav2GlideFlag, 1.0);
    struct Step {
        const char* what;
        int nav_presses;
        uint32_t nav1_code;
        uint32_t nav2_code;
        double scale;
        double annunciator;
    };
    constexpr Step Steps[] = {
        {.what = "NAV1 ILS",
         .nav_presses = 0,
         .nav1_code = 0xC0,
         .nav2_code = 0x40,
         .scale = 0.0,
         .annunciator = 2.0},
        {.what = "to NAV2 with a glideslope: ILS2 in the first pass",
         .nav_presses = 1,
         .nav1_code = 0xC0,
         .nav2_code = 0x40,
         .scale = 0.0,
         .annunciator = 5.0},
        {.what = "NAV2 loses its glideslope: VOR2 in the same pass",
         .nav_presses = 0,
         .nav1_code = 0xC0,
         .nav2_code = 0x00,
         .scale = -1.0,
         .annunciator = 3.0},
        {.what = "NAV2 glideslope again",
         .nav_presses = 0,
         .nav1_code = 0xC0,
         .nav2_code = 0x40,
         .scale = 0.0,
         .annunciator = 5.0},
        {.what = "to GPS while NAV2 turns into a plain VOR",
         .nav_presses = 1,
         .nav1_code = 0xC0,
         .nav2_code = 0x00,
         .scale = -1.0,
         .annunciator = 6.0},
        {.what = "to NAV1 ILS",
         .nav_presses = 1,
         .nav1_code = 0xC0,
         .nav2_code = 0x00,
         .scale = 0.0,
         .annunciator = 2.0},
        {.what = "from NAV1 ILS to NAV2 plain VOR: VOR2 in the first pass",
         .nav_presses = 1,
         .nav1_code = 0xC0,
         .nav2_code = 0x00,
         .scale = -1.0,
         .annunciator = 3.0},
        {.what = "back to NAV1, now a localizer only: LOC1 in the first pass",
         .nav_presses = 2,
         .nav1_code = 0x80,
         .nav2_code = 0x00,
         .scale = -1.0,
         .annunciator = 1.0},
    };
    for (const Step& step : Steps) {
        SCOPED_TRACE(step.what);
        PressNav(step.nav_presses);
        SetCode(Token::Nav1Code, step.nav1_code);
        SetCode(Token::Nav2Code, step.nav2_code);
        Pass();
        EXPECT_EQ(Value(Element::GlideslopeScale), step.scale);
        EXPECT_EQ(Value(Element::SourceAnnunciator), step.annunciator);
    }
}

struct LookupCase {
    const char* name;
    Cdi source;
    Brg bearing_source;
    uint32_t nav1_code;
    uint32_t nav2_code;
    std::span<const Token> lookups;
};

using T = Token;

// Every pair is looked up code first, and both before the test, whether the pointer shows or not.
constexpr Token Nav1VorLookups[] = {
    T::Heading,                                // compass card
    T::Nav1Deviation,  T::Nav1Course,          // deviation bar offset, rotation
    T::Nav1Course,                             // course pointer
    T::Nav2RelBearing, T::AdfRelBearing,       // bearing pointers
    T::Nav1Code,       T::Nav1GlideFlag,       // glideslope scale
    T::Nav1Code,       T::Nav1GlideDeviation,  // glideslope pointer
    T::Nav1Code,                               // annunciator: no glideslope, so LOC or VOR
    T::Nav1Code,       T::Nav1Deviation,       // localizer pointer
    T::Nav1ToFrom,                             // TO/FROM
};

// With a glideslope the annunciator shows ILS from the scale's flag without a lookup of its own.
constexpr Token Nav1IlsLookups[] = {
    T::Heading,                                // compass card
    T::Nav1Deviation,  T::Nav1Course,          // deviation bar offset, rotation
    T::Nav1Course,                             // course pointer
    T::Nav2RelBearing, T::AdfRelBearing,       // bearing pointers
    T::Nav1Code,       T::Nav1GlideFlag,       // glideslope scale
    T::Nav1Code,       T::Nav1GlideDeviation,  // glideslope pointer
    T::Nav1Code,       T::Nav1Deviation,       // localizer pointer
    T::Nav1ToFrom,                             // TO/FROM
};

constexpr Token Nav2LocLookups[] = {
    T::Heading,                                // compass card
    T::Nav2Deviation,  T::Nav2Course,          // deviation bar offset, rotation
    T::Nav2Course,                             // course pointer
    T::Nav2RelBearing, T::AdfRelBearing,       // bearing pointers
    T::Nav2Code,       T::Nav2GlideFlag,       // glideslope scale
    T::Nav2Code,       T::Nav2GlideDeviation,  // glideslope pointer
    T::Nav2Code,                               // annunciator: no glideslope, so LOC or VOR
    T::Nav2Code,       T::Nav2Deviation,       // localizer pointer
    T::Nav2ToFrom,                             // TO/FROM
};

// GPS: no codes, deviations, flags or TO/FROM at all, whatever the receivers hold.
constexpr Token GpsLookups[] = {
    T::Heading,  // compass card
    T::GpsCrossTrack,
    T::Nav1Course,  // deviation bar offset, rotation
    T::Nav1Course,  // course pointer
    T::GpsWaypointBearingDeg,
    T::AdfRelBearing,  // bearing pointers
};

constexpr LookupCase LookupCases[] = {
    {.name = "Nav1Vor",
     .source = Cdi::Nav1,
     .bearing_source = Brg::Nav2,
     .nav1_code = 0x00,
     .nav2_code = 0xC0,
     .lookups = Nav1VorLookups},
    {.name = "Nav1Ils",
     .source = Cdi::Nav1,
     .bearing_source = Brg::Nav2,
     .nav1_code = 0xC0,
     .nav2_code = 0x00,
     .lookups = Nav1IlsLookups},
    {.name = "Nav2Localizer",
     .source = Cdi::Nav2,
     .bearing_source = Brg::Nav2,
     .nav1_code = 0xC0,
     .nav2_code = 0x80,
     .lookups = Nav2LocLookups},
    {.name = "GpsWithGpsBearing",
     .source = Cdi::Gps,
     .bearing_source = Brg::Gps,
     .nav1_code = 0xC0,
     .nav2_code = 0xC0,
     .lookups = GpsLookups},
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

using LookupOrderTest = NavTableTest<LookupCase>;

// The second pass runs at the same tick, so the readouts, which rebuild at the tick's pace, look
// nothing up: what remains is the display callbacks' lookups in chain order. (Near tick 0 the
// readouts' deadlines are too small for the pace to hold, so the passes run later.)
TEST_P(LookupOrderTest, CallbacksLookUpExactlyTheirVariablesInChainOrder) {
    const LookupCase& c = GetParam();
    Select(c.source);
    Select(c.bearing_source);
    SetCode(Token::Nav1Code, c.nav1_code);
    SetCode(Token::Nav2Code, c.nav2_code);
    host().SetTick(1000.0);
    Pass();
    host().ClearCalls();
    Pass();
    EXPECT_EQ(Lookups(), std::vector<Token>(c.lookups.begin(), c.lookups.end()));
}

INSTANTIATE_TEST_SUITE_P(Rows, LookupOrderTest, ::testing::ValuesIn(LookupCases), RowName());

}  // namespace
}  // namespace ehsi::test
