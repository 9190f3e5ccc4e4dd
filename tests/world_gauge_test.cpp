// The world's readings shown by the loaded gauge: the bearing and distance texts, which side of the
// aircraft symbol the deviation bar and the pointers stand on, the GPS bar offset, and the knobs
// moving the courses and the heading bug the world flies by.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/controls.h"
#include "tests/support/gauge_fixture.h"
#include "world/world.h"

namespace ehsi::test {
namespace {

using host::AxisRotation;
using host::AxisX;
using host::AxisY;
using host::Control;
using host::Element;
using host::MouseButton;
using world::Direct;
using world::Position;
using world::StationType;

constexpr double Nm = world::MetresPerNauticalMile;
constexpr Position Home{.lat = 52.0, .lon = 13.0};

class WorldOnGauge : public GaugeTest {
  protected:
    void SetUp() override {
        GaugeTest::SetUp();
        world_.aircraft = {.position = Home, .altitude = 3000.0, .speed = 120.0};
    }

    // The world's readings into the host, then a pass six ticks on, where every readout rebuilds.
    void Show() {
        world::Apply(world::Derive(world_), vars());
        host().SetTick(tick_);
        tick_ += 6;
        Pass();
    }
    void Place(double radial, double miles, Position from = Home) {
        world_.aircraft.position = Direct(from, radial + world_.magnetic_variation, miles * Nm);
    }
    std::string Text(Element element) { return host().text(element); }

    // Screen pixels to the right of the centre, in the element's own frame for the bar (which
    // turns with the course pointer): the drawing conventions of the host, applied to the
    // callbacks' values and the stored scales.
    double BarRight() {
        const auto& bar =
            *reinterpret_cast<const SpriteElement*>(Result(Element::DeviationBar).element);
        return -(Value(Element::DeviationBar, AxisX) * bar.x_scale);
    }
    double LocalizerRight() {
        const auto& pointer =
            *reinterpret_cast<const SliderElement*>(Result(Element::LocalizerPointer).element);
        return Value(Element::LocalizerPointer, AxisX) * pointer.x_scale;
    }
    double GlideslopeDown() {
        const auto& pointer =
            *reinterpret_cast<const SliderElement*>(Result(Element::GlideslopePointer).element);
        return Value(Element::GlideslopePointer, AxisY) * pointer.y_scale;
    }

    world::World world_;
    double tick_ = 1000;
};

// Due north at ten miles: relative bearing 0, DME 10, and the gauge's identifier bearing one up,
// 001; with the nose east the station is still on 001, the pointer now at the left.
TEST_F(WorldOnGauge, StationDueNorthAtTenMiles) {
    struct Row {
        double heading;
        double pointer;  // bearing pointer 1, painted pointing right: -90 is up
    };
    world_.stations = {{.ident = "BRK",
                        .type = StationType::VorDme,
                        .position = Direct(Home, 0.0, 10.0 * Nm),
                        .elevation = 3000.0,
                        .range = 60.0}};
    world_.radios.nav1 = "BRK";
    world_.radios.nav2 = "BRK";
    for (const Row row : {Row{0.0, -90.0}, Row{90.0, 180.0}}) {
        SCOPED_TRACE(row.heading);
        world_.aircraft.heading = row.heading;
        Show();
        EXPECT_EQ(Text(Element::CdiIdentReadout), "BRK 001");
        EXPECT_EQ(Text(Element::CdiDistanceReadout), "10.0 Nm");
        EXPECT_EQ(Text(Element::Bearing1Readout), "001");
        EXPECT_NEAR(Value(Element::BearingPointer1), row.pointer, 1e-9);
        EXPECT_EQ(Value(Element::FailureCross), -1.0);
    }
}

struct SideCase {
    const char* name;
    double radial;
    double to_from_picture;  // 0 TO, 1 FROM
    bool course_right;       // the course line lies right of the aircraft symbol
};

// Flying 090 along course 090, on both sides of the line and of the station: the bar stands where
// the course line is, TO and FROM alike.
TEST_F(WorldOnGauge, DeviationBarStandsOnTheSideOfTheCourse) {
    constexpr SideCase Cases[] = {
        {"FromNorthOfTheLine", 87.0, 1.0, true},
        {"FromSouthOfTheLine", 93.0, 1.0, false},
        {"ToNorthOfTheLine", 273.0, 0.0, true},
        {"ToSouthOfTheLine", 267.0, 0.0, false},
    };
    world_.stations = {{.ident = "VOR", .type = StationType::Vor, .position = Home, .range = 40}};
    world_.radios.nav1 = "VOR";
    world_.radios.nav1_course = 90.0;
    world_.aircraft.heading = 90.0;
    world::StoreSettings(world_.radios, vars());
    for (const SideCase& row : Cases) {
        SCOPED_TRACE(row.name);
        Place(row.radial, 15.0);
        Show();
        EXPECT_NEAR(Value(Element::DeviationBar, AxisRotation), 0.5, 1e-9);  // upright
        EXPECT_EQ(BarRight() > 0.0, row.course_right);
        EXPECT_NEAR(std::fabs(BarRight()), 0.4 * 38.1, 1e-6);  // three degrees of ten
        EXPECT_EQ(Value(Element::ToFromIndicator), row.to_from_picture);
        EXPECT_EQ(Value(Element::SourceAnnunciator), 0.0);  // VOR1
    }
}

// Runway 27, approached from the east and flown 270: south of the centreline the course is to the
// right, and both lateral pointers stand there; above the glide path its pointer stands below.
TEST_F(WorldOnGauge, LocalizerAndGlideslopePointersStandOnTheSideOfThePath) {
    world_.stations = {{.ident = "IKVA",
                        .type = StationType::Ils,
                        .position = Home,
                        .elevation = 100.0,
                        .range = 18.0,
                        .course = 270.0,
                        .glideslope = 3.0}};
    world_.radios.nav1 = "IKVA";
    world_.radios.nav1_course = 270.0;
    world_.aircraft.heading = 270.0;
    world::StoreSettings(world_.radios, vars());
    for (const auto& [radial, right] : {std::pair{90.5, true}, {89.5, false}}) {
        SCOPED_TRACE(radial);
        Place(radial, 5.0);
        world_.aircraft.altitude = 3000.0;  // well above a path 1600 feet up here
        Show();
        EXPECT_EQ(Value(Element::SourceAnnunciator), 2.0);  // ILS1
        EXPECT_EQ(BarRight() > 0.0, right);
        EXPECT_EQ(LocalizerRight() > 0.0, right);
        EXPECT_FALSE(Hidden(Element::LocalizerPointer));
        EXPECT_GT(GlideslopeDown(), 0.0);
        EXPECT_EQ(Value(Element::GlideslopeScale), 0.0);  // plain: the glideslope is received
        world_.aircraft.altitude = 1000.0;
        Show();
        EXPECT_LT(GlideslopeDown(), 0.0);
    }
    Place(90.0, 30.0);  // out of range: the ILS still known, its glideslope scale crossed out
    Show();
    EXPECT_EQ(Value(Element::GlideslopeScale), 1.0);
    EXPECT_EQ(Value(Element::FailureCross), 0.0);
}

// A mile left of the GPS leg: 25 units, the bar to the right where the leg is; a mile right: -25.
TEST_F(WorldOnGauge, GpsCrossTrackOfOneMileIsTwentyFiveUnits) {
    world_.stations = {
        {.ident = "WPT", .type = StationType::Waypoint, .position = Direct(Home, 0.0, 30.0 * Nm)}};
    world_.radios.gps = {.waypoints = {"WPT"}, .active = 0, .origin = Home};
    world_.radios.nav1_course = 0.0;  // the course pointer follows NAV1's course with GPS selected
    world::StoreSettings(world_.radios, vars());
    PressNav(2);
    for (const auto& [side, units] : {std::pair{270.0, 25.0}, {90.0, -25.0}}) {
        SCOPED_TRACE(side);
        world_.aircraft.position = Direct(Direct(Home, 0.0, 10.0 * Nm), side, Nm);
        Show();
        EXPECT_EQ(Value(Element::DeviationBar, AxisX), units);
        EXPECT_EQ(BarRight() > 0.0, units > 0.0);
        EXPECT_EQ(Value(Element::SourceAnnunciator), 6.0);  // GPS
        EXPECT_EQ(Text(Element::CdiIdentReadout).substr(0, 3), "WPT");
    }
}

// The course knob moves the host's NAV1 course, the world reads it back, and the needle centres
// when the course reaches the radial the aircraft is on; the heading knob moves the bug the
// aircraft follows.
TEST_F(WorldOnGauge, KnobsMoveTheCourseAndTheBugTheWorldUses) {
    world_.stations = {{.ident = "VOR", .type = StationType::Vor, .position = Home, .range = 40}};
    world_.radios.nav1 = "VOR";
    world_.radios.nav1_course = 85.0;
    world_.radios.heading_bug = 90.0;
    world_.aircraft.heading = 90.0;
    world_.aircraft.command = world::FlightCommand::FollowBug;
    Place(90.0, 20.0);
    world::StoreSettings(world_.radios, vars());
    world::Tick(world_, vars(), 1.0 / 18.0);
    EXPECT_NEAR(vars().Number(Token::Nav1Deviation), -63.5, 0.1);
    for (int click = 0; click < 5; ++click) {
        host().ClickControl(Control::CourseKnob, MouseButton::Right);
    }
    for (int click = 0; click < 10; ++click) {
        host().ClickControl(Control::HeadingKnob, MouseButton::Right);
    }
    world::Tick(world_, vars(), 1.0 / 18.0);
    EXPECT_EQ(world_.radios.nav1_course, 90.0);
    EXPECT_EQ(world_.radios.heading_bug, 100.0);
    EXPECT_NEAR(vars().Number(Token::Nav1Deviation), 0.0, 0.2);
    for (int tick = 0; tick < 10 * 18; ++tick) {
        world::Tick(world_, vars(), 1.0 / 18.0);
    }
    host().SetTick(tick_);
    Pass();
    EXPECT_EQ(Text(Element::CourseReadout), "090");
    EXPECT_EQ(Text(Element::HeadingBugReadout), "100");
    EXPECT_EQ(Text(Element::HeadingReadout), "100");
}

}  // namespace
}  // namespace ehsi::test
