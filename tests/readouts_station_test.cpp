// What the station readouts show: the deviation source's identifier and bearing with the failure cross it drives, and the bearing pointers' labels and bearings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "panel/mouse.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::Element;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Pi = 3.14159265358979323846;

class StationReadouts : public GaugeTest {
  protected:
    // One pass six ticks on from the last, where every readout rebuilds.
    void Rebuild() {
        host().SetTick(tick_);
        tick_ += 6;
        Pass();
    }
    void Quiet() {
        host().SetTick(tick_ - 5);
        Pass();
    }
    std::string Text(Element element) { return host().text(element); }
    // The failure cross shows (0) while the identifier readout's last rebuild found no signal.
    bool Cross() { return Value(Element::FailureCross) == 0; }

    double tick_ = 1000;
};

struct IdentCase {
    double signal;
    const char* ident;
    double relative;
    double heading;
    const char* text;
};

// The cross follows in the same pass as the identifier readout's rebuild.
TEST_F(StationReadouts, Nav1IdentifierBearingAndCross) {
    constexpr IdentCase Cases[] = {
        {0.0, "ABC", 45.0, 10.0, "     ---"},
        {-1.0, "ABC", 45.0, 10.0, "     ---"},
        {Nan, "ABC", 45.0, 10.0, "     ---"},
        {0.5, "ABC", 45.0, 10.0, "ABC 056"},
        {1.0, "ABC", 300.0, 59.5, "ABC 360"},
        {1.0, "ABC", 300.0, 60.0, "ABC 001"},
        {1.0, "ABC", 359.0, 0.0, "ABC 360"},
        {1.0, "ABC", 360.0, 0.0, "ABC 001"},
        {1.0, "ABC", 359.99, 360.0, "ABC 360"},
        {1.0, "", 45.0, 10.0, " 056"},
        {1.0, "ABCDE", 45.0, 10.0, "ABCDE 056"},
        // Too long for nine characters: the identifier gives way, the bearing shows whole.
        {1.0, "ABCDEF", 45.0, 10.0, "ABCDE 056"},
        {1.0, "A VERY LONG WAYPOINT NAME", 300.0, 60.0, "A VER 001"},
        // Out of range: the truncation gives 0x80000000, one turn comes off, the end is cut.
        {1.0, "ABC", Nan, 10.0, " 21474832"},
        {1.0, "ABC", Inf, 10.0, " 21474832"},
        {1.0, "ABC", 1e12, 10.0, " 21474832"},
    };
    for (const IdentCase& row : Cases) {
        SCOPED_TRACE(std::string(row.ident) + " " + std::to_string(row.relative) + " " +
                     std::to_string(row.heading) + " signal " + std::to_string(row.signal));
        Set(Token::Nav1Signal, row.signal);
        SetText(Token::Nav1Ident, row.ident);
        Set(Token::Nav1RelBearing, row.relative);
        Set(Token::Heading, row.heading);
        Rebuild();
        EXPECT_EQ(Text(Element::CdiIdentReadout), row.text);
        EXPECT_EQ(Cross(), row.signal > 0 ? false : true);
    }
}

TEST_F(StationReadouts, Nav2IdentifierUsesTheSecondVariable) {
    PressNav();
    SetText(Token::Nav1Ident, "ONE");
    SetText(Token::Nav2Ident, "TWO");
    Set(Token::Nav1Signal, 1.0);
    Set(Token::Nav1RelBearing, 100.0);
    Set(Token::Nav2RelBearing, 200.0);
    Set(Token::Heading, 20.0);
    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), "     ---");
    EXPECT_TRUE(Cross());

    Set(Token::Nav2Signal, 0.1);
    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), "TWO 221");
    EXPECT_FALSE(Cross());
}

struct GpsCase {
    double radians;
    const char* ident;
    const char* text;
};

// No reception test for GPS: the cross stays away whatever the receivers do.
TEST_F(StationReadouts, GpsIdentifierBearingAndNoCross) {
    PressNav();
    PressNav();
    Set(Token::Nav1Signal, 0.0);
    Set(Token::Nav2Signal, 0.0);
    constexpr GpsCase Cases[] = {
        {Pi, "WPT", "WPT 181"},  // pi times the rounded factor is just above 180
        {0.0, "WPT", "WPT 001"},          {6.2657, "WPT", "WPT 359"},
        {6.27, "WPT", "WPT 000"},      // 360 comes back to 0, where a station shows 360
        {6.265732, "WPT", "WPT 000"},  // the rounded factor: 180/pi would give 359
        {6.2831, "WPT", "WPT 000"},       {0.0, "", " 001"},
        {Pi, "KJFK-RWY04L", "KJFK- 181"}, {Nan, "WPT", " 21474832"},
    };
    for (const GpsCase& row : Cases) {
        SCOPED_TRACE(std::string(row.ident) + " " + std::to_string(row.radians));
        Set(Token::GpsWaypointBearing, row.radians);
        SetText(Token::GpsWaypointIdent, row.ident);
        Rebuild();
        EXPECT_EQ(Text(Element::CdiIdentReadout), row.text);
        EXPECT_FALSE(Cross());
    }
}

// A text variable the host never filled is a null pointer: it prints as an empty identifier.
TEST_F(StationReadouts, IdentifierNeverFilledPrintsEmpty) {
    Set(Token::Nav1Signal, 1.0);
    Set(Token::Nav1RelBearing, 45.0);
    Set(Token::Heading, 10.0);
    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), " 056");

    PressNav();
    Set(Token::Nav2Signal, 1.0);
    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), " 011");

    PressNav();
    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), " 001");
}

// The flag, and with it the cross, changes only when the readout rebuilds.
TEST_F(StationReadouts, CrossFollowsTheIdentifierReadoutsRebuildOnly) {
    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), "     ---");
    EXPECT_TRUE(Cross());

    PressNav();
    PressNav();  // GPS: never a cross
    Quiet();
    EXPECT_EQ(Text(Element::CdiIdentReadout), "     ---");
    EXPECT_TRUE(Cross());

    Rebuild();
    EXPECT_EQ(Text(Element::CdiIdentReadout), " 001");
    EXPECT_FALSE(Cross());
}

struct BearingCase {
    double signal;
    double relative;
    double heading;
    const char* text;
};

TEST_F(StationReadouts, AdfBearingAndLabel) {
    constexpr BearingCase Cases[] = {
        {0.0, 45.0, 10.0, "---"},  {Nan, 45.0, 10.0, "---"},  {1.0, 45.0, 10.0, "056"},
        {1.0, 300.0, 59.5, "360"}, {1.0, 300.0, 60.0, "001"}, {1.0, -0.5, 0.0, "000"},
        {1.0, Nan, 0.0, "214"},
    };
    for (const BearingCase& row : Cases) {
        SCOPED_TRACE(std::to_string(row.relative) + " " + std::to_string(row.heading) + " signal " +
                     std::to_string(row.signal));
        Set(Token::AdfSignal, row.signal);
        Set(Token::AdfRelBearing, row.relative);
        Set(Token::Heading, row.heading);
        Rebuild();
        EXPECT_EQ(Text(Element::Bearing2Readout), row.text);
        EXPECT_EQ(Text(Element::Bearing2Label), "ADF ");
    }
}

TEST_F(StationReadouts, BearingPointer1FollowsItsSource) {
    constexpr BearingCase Nav2Cases[] = {
        {0.0, 45.0, 10.0, "---"},
        {1.0, 45.0, 10.0, "056"},
        {1.0, 300.0, 59.5, "360"},
        {1.0, 300.0, 60.0, "001"},
    };
    Set(Token::Nav1Signal, 1.0);
    Set(Token::Nav1RelBearing, 90.0);
    for (const BearingCase& row : Nav2Cases) {
        SCOPED_TRACE(std::to_string(row.relative) + " signal " + std::to_string(row.signal));
        Set(Token::Nav2Signal, row.signal);
        Set(Token::Nav2RelBearing, row.relative);
        Set(Token::Heading, row.heading);
        Rebuild();
        EXPECT_EQ(Text(Element::Bearing1Readout), row.text);
        EXPECT_EQ(Text(Element::Bearing1Label), "NAV2");
    }

    // GPS, even with no waypoint and no NAV2 station.
    PressBrg();
    Set(Token::Nav2Signal, 0.0);
    constexpr GpsCase GpsCases[] = {
        {0.0, "", "001"},
        {Pi, "", "181"},
        {6.2657, "", "359"},
        {6.27, "", "000"},
    };
    for (const GpsCase& row : GpsCases) {
        SCOPED_TRACE(row.radians);
        Set(Token::GpsWaypointBearing, row.radians);
        Rebuild();
        EXPECT_EQ(Text(Element::Bearing1Readout), row.text);
        EXPECT_EQ(Text(Element::Bearing1Label), "GPS ");
    }

    PressBrg();
    Quiet();
    EXPECT_EQ(Text(Element::Bearing1Label), "GPS ") << "the label waits for its next rebuild";
    Rebuild();
    EXPECT_EQ(Text(Element::Bearing1Label), "NAV2");
    EXPECT_EQ(Text(Element::Bearing1Readout), "---");
}

}  // namespace
}  // namespace ehsi::test
