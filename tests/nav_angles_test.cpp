// Compass card, heading bug, course pointer, deviation bar rotation and bearing pointers, per pass.
#include <gtest/gtest.h>

#include "tests/nav_fixture.h"

namespace ehsi::test {
namespace {

using host::AxisRotation;
using host::Element;

// One row per heading test. The expected angles follow bug − heading − 89.5 and course − heading +
// 0.5, where the course is nav1_course for Nav1 and Gps and nav2_course for Nav2. For example,
// heading 10, bug 30 and NAV1 course 350 give −69.5 and 340.5.
struct HeadingCase {
    const char* name;
    Cdi source;
    double heading;
    double bug;
    double nav1_course;
    double nav2_course;
    double bug_angle;     // heading bug needle
    double course_angle;  // course pointer needle and deviation bar rotation alike
};

// The Grouping rows pick values where the sum taken in another order comes out one or more
// units in the last place away (checked by the static_asserts below).
constexpr HeadingCase HeadingCases[] = {
    {.name = "BugOnHeadingCourse350NotWrapped",
     .source = Cdi::Nav1,
     .heading = 10.0,
     .bug = 10.0,
     .nav1_course = 350.0,
     .nav2_course = 90.0,
     .bug_angle = -89.5,
     .course_angle = 340.5},
    {.name = "Bug20RightCourseOnHeading",
     .source = Cdi::Nav1,
     .heading = 10.0,
     .bug = 30.0,
     .nav1_course = 10.0,
     .nav2_course = 90.0,
     .bug_angle = -69.5,
     .course_angle = 0.5},
    {.name = "Nav2TurnsToItsOwnCourse",
     .source = Cdi::Nav2,
     .heading = 10.0,
     .bug = 30.0,
     .nav1_course = 350.0,
     .nav2_course = 90.0,
     .bug_angle = -69.5,
     .course_angle = 80.5},
    {.name = "GpsFollowsNav1Course",
     .source = Cdi::Gps,
     .heading = 10.0,
     .bug = 30.0,
     .nav1_course = 350.0,
     .nav2_course = 90.0,
     .bug_angle = -69.5,
     .course_angle = 340.5},
    {.name = "HeadingJustShortOfNorth",
     .source = Cdi::Nav1,
     .heading = 359.75,
     .bug = 0.0,
     .nav1_course = 0.0,
     .nav2_course = 0.0,
     .bug_angle = -449.25,
     .course_angle = -359.25},
    {.name = "TwoTurnsStayTwoTurns",
     .source = Cdi::Nav1,
     .heading = 720.0,
     .bug = 0.0,
     .nav1_course = 0.0,
     .nav2_course = 0.0,
     .bug_angle = -809.5,
     .course_angle = -719.5},
    {.name = "NegativeHeading",
     .source = Cdi::Nav1,
     .heading = -90.0,
     .bug = 0.0,
     .nav1_course = 0.0,
     .nav2_course = 0.0,
     .bug_angle = 0.5,
     .course_angle = 90.5},
    {.name = "GroupingOfHeadingBug",
     .source = Cdi::Nav1,
     .heading = 44.675,
     .bug = 127.597,
     .nav1_course = 44.675,
     .nav2_course = 0.0,
     .bug_angle = -6.5780000000000314,
     .course_angle = 0.5},
    {.name = "GroupingOfCourse",
     .source = Cdi::Nav1,
     .heading = 32.178,
     .bug = 122.178,
     .nav1_course = 15.769,
     .nav2_course = 0.0,
     .bug_angle = 0.5,
     .course_angle = -15.908999999999997},
};

// (bug + 0.5) - (heading + 90.0) against the other ways of writing bug - heading - 89.5.
static_assert(127.597 - 44.675 - 89.5 != -6.5780000000000314);
// Each assert proves that a different grouping yields a different double. The exact expected value
// therefore pins down the order of the operations.
static_assert(127.597 + 0.5 - 44.675 - 90.0 != -6.5780000000000314);
static_assert(127.597 - (44.675 + 89.5) != -6.5780000000000314);
// course - (heading - 0.5) against course - heading + 0.5 and course + 0.5 - heading.
static_assert(15.769 - 32.178 + 0.5 != -15.908999999999997);
// The course row's two alternatives both differ from the expected result, so only course −
// (heading − 0.5) matches.
static_assert(15.769 + 0.5 - 32.178 != -15.908999999999997);

// GoogleTest uses this overload to print a parameter, so a failing row is shown by its name alone.
void PrintTo(const HeadingCase& c, std::ostream* os) {
    *os << c.name;
}

using HeadingTest = NavTableTest<HeadingCase>;

// The compass card returns the heading as fetched; the others turn by their differences from it.
TEST_P(HeadingTest, AnglesCarryTheHalfDegreeAndAreNeverWrapped) {
    // EXPECT_EQ compares the doubles exactly. Any other order of the sums, or any wrapping into
    // 0…360, would fail the grouping and multi-turn rows.
    const HeadingCase& c = GetParam();
    Select(c.source);
    Set(Token::Heading, c.heading);
    Set(Token::HeadingBug, c.bug);
    Set(Token::Nav1Course, c.nav1_course);
    Set(Token::Nav2Course, c.nav2_course);
    Pass();
    EXPECT_EQ(Value(Element::CompassCard, AxisRotation), c.heading);
    EXPECT_EQ(Value(Element::HeadingBugMarker), c.bug_angle);
    EXPECT_EQ(Value(Element::CoursePointer), c.course_angle);
    // The deviation bar's axis rotation must equal the course pointer's angle.
    EXPECT_EQ(Value(Element::DeviationBar, AxisRotation), c.course_angle);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeadingTest, ::testing::ValuesIn(HeadingCases), RowName());

// The rows fit these rules. With source Nav2, pointer 1 is nav2_relative − 90 (45 gives −45, −30
// gives −120). With source Gps, it is bearing − heading − 89.5 (10 − 350 − 89.5 = −429.5). Pointer
// 2 is always adf_relative − 90 (450 gives 360, unwrapped).
struct BearingCase {
    const char* name;
    Brg source;
    double heading;
    double nav2_relative;
    double gps_bearing;
    double adf_relative;
    double pointer1;
    double pointer2;
};

constexpr BearingCase BearingCases[] = {
    {.name = "Nav2RelativeNoHalfDegree",
     .source = Brg::Nav2,
     .heading = 100.0,
     .nav2_relative = 45.0,
     .gps_bearing = 10.0,
     .adf_relative = 0.0,
     .pointer1 = -45.0,
     .pointer2 = -90.0},
    {.name = "AdfAsPaintedNav2Negative",
     .source = Brg::Nav2,
     .heading = 100.0,
     .nav2_relative = -30.0,
     .gps_bearing = 10.0,
     .adf_relative = 90.0,
     .pointer1 = -120.0,
     .pointer2 = 0.0},
    {.name = "GpsWaypointOnTheNose",
     .source = Brg::Gps,
     .heading = 200.0,
     .nav2_relative = 45.0,
     .gps_bearing = 200.0,
     .adf_relative = 450.0,
     .pointer1 = -89.5,
     .pointer2 = 360.0},
    {.name = "GpsBearingNotWrapped",
     .source = Brg::Gps,
     .heading = 350.0,
     .nav2_relative = 45.0,
     .gps_bearing = 10.0,
     .adf_relative = 0.0,
     .pointer1 = -429.5,
     .pointer2 = -90.0},
    {.name = "GroupingOfGpsBearing",
     .source = Brg::Gps,
     .heading = 37.704,
     .nav2_relative = 45.0,
     .gps_bearing = 63.633,
     .adf_relative = 0.0,
     .pointer1 = -63.571000000000005,
     .pointer2 = -90.0},
};

// bearing - (heading + 89.5) against bearing - heading - 89.5 and (bearing + 0.5) - (heading + 90).
static_assert(63.633 - 37.704 - 89.5 != -63.571000000000005);
// Adding the half degree and ninety separately gives a different double, so only bearing −
// (heading + 89.5) matches.
static_assert((63.633 + 0.5) - (37.704 + 90.0) != -63.571000000000005);

void PrintTo(const BearingCase& c, std::ostream* os) {
    *os << c.name;
}

using BearingTest = NavTableTest<BearingCase>;

// Each row picks a source, sets all four inputs, runs one pass, and then compares both pointers
// exactly. It also checks that neither pointer is hidden.
TEST_P(BearingTest, PointersTurnFromTheirSourcesAndAreAlwaysShown) {
    const BearingCase& c = GetParam();
    Select(c.source);
    Set(Token::Heading, c.heading);
    Set(Token::Nav2RelBearing, c.nav2_relative);
    Set(Token::GpsWaypointBearingDeg, c.gps_bearing);
    Set(Token::AdfRelBearing, c.adf_relative);
    Pass();
    EXPECT_EQ(Value(Element::BearingPointer1), c.pointer1);
    EXPECT_EQ(Value(Element::BearingPointer2), c.pointer2);
    EXPECT_FALSE(Hidden(Element::BearingPointer1));
    EXPECT_FALSE(Hidden(Element::BearingPointer2));
}

INSTANTIATE_TEST_SUITE_P(Rows, BearingTest, ::testing::ValuesIn(BearingCases), RowName());

using BrgButtonTest = NavTest;

// The BRG button changes bearing pointer 1's formula from the next pass and leaves pointer 2 alone.
// Both pointers clear the hidden bit on every evaluation, whoever set it.
TEST_F(BrgButtonTest, SwitchesOnlyPointer1) {
    // With these inputs, pointer 2 stays at 30 − 90 = −60 at every step. Pointer 1 starts at 45 −
    // 90 = −45 and moves to 10 − 350 − 89.5 = −429.5 after one press. A second press brings it
    // back to −45.
    Set(Token::Heading, 350.0);
    Set(Token::Nav2RelBearing, 45.0);
    Set(Token::GpsWaypointBearingDeg, 10.0);
    Set(Token::AdfRelBearing, 30.0);
    struct Step {
        bool press;
        double pointer1;
    };
    constexpr Step Steps[] = {
        {.press = false, .pointer1 = -45.0},
        {.press = true, .pointer1 = -429.5},
        {.press = true, .pointer1 = -45.0},
    };
    for (const Step& step : Steps) {
        if (step.press) {
            PressBrg();
        }
        for (Element pointer : {Element::BearingPointer1, Element::BearingPointer2}) {
            // The hidden bit is set from outside before each pass. The flag checks below show the
            // evaluation clearing it on both pointers.
            Result(pointer).element->flags |= HiddenBit;
        }
        Pass();
        EXPECT_EQ(Value(Element::BearingPointer1), step.pointer1);
        EXPECT_EQ(Value(Element::BearingPointer2), -60.0);
        EXPECT_EQ(Flags(Element::BearingPointer1), 0x87u);
        EXPECT_EQ(Flags(Element::BearingPointer2), 0x87u);
    }
}

}  // namespace
}  // namespace ehsi::test
