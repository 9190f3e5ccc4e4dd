// What the number readouts show: distances, ground speed, course, heading bug and heading, with every text kept within its readout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "panel/element_access.h"
#include "panel/mouse.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::Element;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

class FigureReadouts : public GaugeTest {
  protected:
    // One pass six ticks on from the last, where every readout rebuilds.
    void Rebuild() {
        host().SetTick(tick_);
        tick_ += 6;
        Pass();
    }
    std::string Text(Element element) { return host().text(element); }

    double tick_ = 1000;
};

struct NumberCase {
    double value;
    const char* text;
};

struct DmeCase {
    double signal;
    double distance;
    const char* text;
};

// The texts a DME distance gives, for whichever readout and receiver shows it. Only -1.0 itself
// means no DME. From 99.95 on the one-decimal form takes eight characters: the seven that fit show.
constexpr DmeCase DmeCases[] = {
    {1.0, -1.0, "--.- Nm"},  {1.0, -1.0000001, "-1.0 Nm"}, {1.0, 12.34, "12.3 Nm"},
    {1.0, 5.0, " 5.0 Nm"},   {1.0, 0.0, " 0.0 Nm"},        {1.0, 99.94, "99.9 Nm"},
    {1.0, 99.95, "100.0 N"}, {1.0, 250.0, "250.0 N"},      {1.0, 1e300, "1000000"},
    {1.0, Nan, " nan Nm"},   {1.0, -Nan, " nan Nm"},       {1.0, Inf, " inf Nm"},
    {1.0, -Inf, "-inf Nm"},  {0.0, 12.34, "      "},       {-1.0, -1.0, "      "},
    {Nan, 5.0, "      "},
};

TEST_F(FigureReadouts, Nav1DistanceOnTheDeviationReadout) {
    Set(Token::Nav2Signal, 1.0);
    Set(Token::Nav2DmeDistance, 77.0);
    for (const DmeCase& row : DmeCases) {
        SCOPED_TRACE(std::to_string(row.distance) + " signal " + std::to_string(row.signal));
        Set(Token::Nav1Signal, row.signal);
        Set(Token::Nav1DmeDistance, row.distance);
        Rebuild();
        EXPECT_EQ(Text(Element::CdiDistanceReadout), row.text);
        EXPECT_EQ(Text(Element::Bearing1DistanceReadout), "77.0 Nm") << "bearing 1 shows NAV2";
    }
}

TEST_F(FigureReadouts, Nav2DistanceOnBothReadouts) {
    PressNav();
    Set(Token::Nav1Signal, 1.0);
    Set(Token::Nav1DmeDistance, 33.0);
    for (const DmeCase& row : DmeCases) {
        SCOPED_TRACE(std::to_string(row.distance) + " signal " + std::to_string(row.signal));
        Set(Token::Nav2Signal, row.signal);
        Set(Token::Nav2DmeDistance, row.distance);
        Rebuild();
        EXPECT_EQ(Text(Element::CdiDistanceReadout), row.text);
        EXPECT_EQ(Text(Element::Bearing1DistanceReadout), row.text);
    }
}

// Whole miles from 100.0 on, decided before formatting: 185200 m (100.008 nm) shows whole,
// 185150 m (99.981 nm) takes the one-decimal form and rounds to 100.0, which no longer fits and
// loses the end of its unit, as 10000.8 nm does in the whole form.
constexpr NumberCase GpsDistanceCases[] = {
    {185200.0, " 100 Nm"}, {185000.0, "99.9 Nm"},   {185150.0, "100.0 N"},   {0.0, " 0.0 Nm"},
    {9259.0, " 5.0 Nm"},   {18517592.0, "9999 Nm"}, {18520000.0, "10001 N"}, {Nan, " nan Nm"},
    {Inf, " inf Nm"},      {-Inf, "-inf Nm"},
};

TEST_F(FigureReadouts, GpsDistanceWithoutReceptionTest) {
    PressNav();
    PressNav();
    PressBrg();
    Set(Token::Nav1Signal, 0.0);
    Set(Token::Nav2Signal, 0.0);
    for (const NumberCase& row : GpsDistanceCases) {
        SCOPED_TRACE(row.value);
        Set(Token::GpsWaypointDistance, row.value);
        Rebuild();
        EXPECT_EQ(Text(Element::CdiDistanceReadout), row.text);
        EXPECT_EQ(Text(Element::Bearing1DistanceReadout), row.text);
    }
}

// Truncated, shown as unsigned with a unit; six characters, so 1000 knots lose the T. -1 knot is
// 4294967295 as unsigned; NaN and values out of range truncate to 0x80000000.
TEST_F(FigureReadouts, GroundSpeed) {
    constexpr NumberCase Cases[] = {
        {50.0, " 97 KT"}, {49.9, " 97 KT"},  // 1.943844 would give 96
        {0.0, "  0 KT"},  {0.5, "  0 KT"},  {5.0, "  9 KT"},  {514.0, "999 KT"}, {514.5, "1000 K"},
        {-1.0, "429496"}, {Nan, "214748"},  {1e12, "214748"}, {-Inf, "214748"},
    };
    for (const NumberCase& row : Cases) {
        SCOPED_TRACE(row.value);
        Set(Token::GpsGroundSpeed, row.value);
        Rebuild();
        EXPECT_EQ(Text(Element::GroundSpeedReadout), row.text);
    }
}

// Out-of-range values truncate to 0x80000000, whose "%03d" text is cut to three characters.
TEST_F(FigureReadouts, CourseIsTruncated) {
    constexpr NumberCase Cases[] = {
        {179.9, "179"}, {0.0, "000"}, {359.99, "359"}, {360.0, "360"}, {-0.5, "000"},
        {-45.7, "-45"}, {7.0, "007"}, {1234.0, "123"}, {Nan, "-21"},   {1e12, "-21"},
    };
    Set(Token::Nav2Course, 222.0);
    for (const NumberCase& row : Cases) {
        SCOPED_TRACE(row.value);
        Set(Token::Nav1Course, row.value);
        Rebuild();
        EXPECT_EQ(Text(Element::CourseReadout), row.text);
    }
}

TEST_F(FigureReadouts, CourseOfTheDeviationSourceGpsShowingNav1) {
    Set(Token::Nav1Course, 90.0);
    Set(Token::Nav2Course, 270.0);
    Rebuild();
    EXPECT_EQ(Text(Element::CourseReadout), "090");
    PressNav();
    Rebuild();
    EXPECT_EQ(Text(Element::CourseReadout), "270");
    PressNav();
    Rebuild();
    EXPECT_EQ(Text(Element::CourseReadout), "090");
}

// Both round by adding a half and never wrap.
constexpr NumberCase RoundedCases[] = {
    {45.49, "045"}, {45.5, "046"}, {359.4, "359"}, {359.6, "360"}, {360.49, "360"},
    {360.5, "361"}, {0.4, "000"},  {-0.4, "000"},  {-0.6, "000"},  {-1.6, "-01"},
    {Nan, "-21"},   {Inf, "-21"},  {-1e10, "-21"},
};

TEST_F(FigureReadouts, HeadingBugIsRounded) {
    for (const NumberCase& row : RoundedCases) {
        SCOPED_TRACE(row.value);
        Set(Token::HeadingBug, row.value);
        Rebuild();
        EXPECT_EQ(Text(Element::HeadingBugReadout), row.text);
    }
}

TEST_F(FigureReadouts, HeadingIsRounded) {
    for (const NumberCase& row : RoundedCases) {
        SCOPED_TRACE(row.value);
        Set(Token::Heading, row.value);
        Rebuild();
        EXPECT_EQ(Text(Element::HeadingReadout), row.text);
    }
}

// The heading and heading-bug readouts show their element's own first variable, which the host
// refreshed for them, not the shared heading record the compass card fetched: called with their own
// value apart from the shared one, they show their own.
TEST_F(FigureReadouts, RoundedReadoutsShowTheirOwnVariable) {
    Set(Token::Heading, 10.0);
    Set(Token::HeadingBug, 20.0);
    Rebuild();
    for (Element element : {Element::HeadingReadout, Element::HeadingBugReadout}) {
        SCOPED_TRACE(host::ElementName(element));
        ElementHeader* header = host().result(element).element;
        StringElement& string = AsString(header);
        string.first.value.number = 123.4;
        string.third.value.number = tick_ + 100;  // due
        Callbacks(header)[0](header);
        EXPECT_EQ(Text(element), "123");
    }
}

}  // namespace
}  // namespace ehsi::test
