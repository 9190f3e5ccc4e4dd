// How the world's aircraft flies: standard-rate turns, drift in a wind, and the flight commands
// that hold a heading, follow the bug, track a VOR radial or an ILS, and fly a GPS plan.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "world/world.h"

namespace ehsi::world {
namespace {

constexpr double Nm = MetresPerNauticalMile;
constexpr Position Home{.lat = 47.0, .lon = 8.0};

World MakeWorld(double heading, FlightCommand command) {
    World world;
    world.aircraft = {.position = Home,
                      .altitude = 6000.0,
                      .heading = heading,
                      .speed = 120.0,
                      .command = command,
                      .commanded_heading = heading};
    return world;
}

Position Away(const World& world, Position from, double magnetic, double miles) {
    return Direct(from, magnetic + world.magnetic_variation, miles * Nm);
}

// Steps a world in ticks of an eighteenth of a second, as a host runs it.
void Fly(World& world, double seconds) {
    for (int tick = 0; tick < static_cast<int>(std::lround(seconds * 18)); ++tick) {
        Step(world, 1.0 / 18.0);
    }
}

struct TurnCase {
    const char* name;
    double from;
    double to;
    double seconds;
    double heading;  // after that long
};

TEST(WorldFlight, StandardRateTurnsTheShortWay) {
    constexpr TurnCase Cases[] = {
        {"RightTenSeconds", 0.0, 90.0, 10.0, 30.0},  {"RightArrives", 0.0, 90.0, 40.0, 90.0},
        {"LeftThroughNorth", 20.0, 340.0, 5.0, 5.0}, {"RightThroughNorth", 350.0, 20.0, 5.0, 5.0},
        {"HalfTurn", 90.0, 270.0, 60.0, 270.0},
    };
    for (const TurnCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld(row.from, FlightCommand::HeadingHold);
        world.aircraft.commanded_heading = row.to;
        Fly(world, row.seconds);
        EXPECT_NEAR(Wrap180(world.aircraft.heading - row.heading), 0.0, 1e-6);
    }
}

// One long step is taken in short ones: the same turn as in ticks.
TEST(WorldFlight, ALongStepFliesLikeShortOnes) {
    World ticks = MakeWorld(0.0, FlightCommand::HeadingHold);
    ticks.aircraft.commanded_heading = 90.0;
    World once = ticks;
    Fly(ticks, 60.0);
    Step(once, 60.0);
    EXPECT_NEAR(once.aircraft.heading, ticks.aircraft.heading, 1e-9);
    EXPECT_NEAR(Inverse(once.aircraft.position, ticks.aircraft.position).distance_m, 0.0, 0.5);
    for (const double nonsense : {-1.0, std::nan(""), HUGE_VAL}) {
        World unmoved = once;
        Step(unmoved, nonsense);
        EXPECT_EQ(unmoved.aircraft.position.lat, once.aircraft.position.lat);
    }
}

// Heading north in a west wind: the nose stays on 000, the track drifts east, and the GPS still
// points at the waypoint, not along the nose or the track.
TEST(WorldFlight, WindMakesHeadingAndTrackDiffer) {
    World world = MakeWorld(0.0, FlightCommand::HeadingHold);
    world.magnetic_variation = 2.0;
    world.wind = {.from = 270.0, .knots = 20.0};
    world.stations = {
        {.ident = "WPT", .type = StationType::Waypoint, .position = Away(world, Home, 0.0, 20.0)}};
    world.radios.gps = {.waypoints = {"WPT"}, .active = 0, .origin = Home};
    Fly(world, 300.0);
    const Path flown = Inverse(Home, world.aircraft.position);
    EXPECT_EQ(world.aircraft.heading, 0.0);
    // Flown on a constant track, a rhumb line: a hundredth of a degree off the geodesic here.
    EXPECT_NEAR(Wrap180(flown.azimuth_from - 2.0), std::atan2(20.0, 120.0) * 180 / std::numbers::pi,
                0.05);
    EXPECT_NEAR(flown.distance_m, std::hypot(120.0, 20.0) * 300.0 / 3600.0 * Nm, 1.0);
    const Readings readings = Derive(world);
    const double to_waypoint =
        Inverse(world.aircraft.position, world.stations[0].position).azimuth_from - 2.0;
    EXPECT_NEAR(Wrap180(readings.gps.bearing_deg - to_waypoint), 0.0, 1e-9);
    // The nose on 000, the track right of it, the waypoint left of it.
    EXPECT_LT(Wrap180(readings.gps.bearing_deg - readings.heading), -5.0);
    EXPECT_NEAR(readings.gps.ground_speed_ms, std::hypot(120.0, 20.0) * Nm / 3600.0, 1e-9);
}

// The bug moves, the aircraft follows.
TEST(WorldFlight, FollowsTheHeadingBug) {
    World world = MakeWorld(100.0, FlightCommand::FollowBug);
    world.radios.heading_bug = 160.0;
    Fly(world, 10.0);
    EXPECT_NEAR(world.aircraft.heading, 130.0, 1e-6);
    world.radios.heading_bug = 40.0;
    Fly(world, 60.0);
    EXPECT_NEAR(world.aircraft.heading, 40.0, 1e-6);
}

struct TrackCase {
    const char* name;
    double radial;  // where the aircraft starts, magnetic from the station
    double miles;
    double heading;
    double course;
};

// Intercept and track the NAV1 course in a crosswind: the needle ends up centred with the nose
// turned into the wind, TO or FROM the station.
TEST(WorldFlight, TrackedVorCourseKeepsTheNeedleCentred) {
    constexpr TrackCase Cases[] = {
        {"FromTheStationOutbound", 60.0, 15.0, 90.0, 90.0},
        {"ToTheStationInbound", 260.0, 30.0, 60.0, 90.0},
        {"FromTheOtherSide", 120.0, 12.0, 0.0, 90.0},
    };
    for (const TrackCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld(row.heading, FlightCommand::InterceptNav1);
        world.magnetic_variation = -3.0;
        world.wind = {.from = 180.0, .knots = 25.0};
        world.stations = {
            {.ident = "VOR", .type = StationType::VorDme, .position = Home, .range = 80.0}};
        world.aircraft.position = Away(world, Home, row.radial, row.miles);
        world.radios.nav1 = "VOR";
        world.radios.nav1_course = row.course;
        Fly(world, 600.0);
        const Readings readings = Derive(world);
        EXPECT_EQ(readings.nav1.signal, 1.0);
        EXPECT_LT(std::fabs(readings.nav1.deviation), 2.0);
        // A south wind of 25 knots across a track of about 090: the nose turns 12 degrees right
        // of the track, which keeps within a degree of the course (the radial's geodesic turns
        // a little away from it with the meridians).
        const double crab = std::asin(25.0 / 120.0) * 180.0 / std::numbers::pi;
        const double track = Ground(world).track;
        EXPECT_NEAR(Wrap180(world.aircraft.heading - track), crab, 0.1);
        EXPECT_NEAR(Wrap180(track - row.course), 0.0, 1.0);
    }
}

// Down the ILS from the side and below the glide path: the localizer caught, the glideslope met
// and followed, both needles near the middle close in.
TEST(WorldFlight, FliesTheIlsDownTheGlideslope) {
    World world = MakeWorld(240.0, FlightCommand::FlyIls);
    world.wind = {.from = 300.0, .knots = 15.0};
    world.stations = {{.ident = "IKVA",
                       .type = StationType::Ils,
                       .position = Home,
                       .elevation = 1400.0,
                       .range = 18.0,
                       .course = 270.0,
                       .glideslope = 3.0,
                       .dme = true}};
    world.aircraft.position = Away(world, Away(world, Home, 90.0, 15.0), 180.0, 3.0);
    world.aircraft.altitude = 1400.0 + 2500.0;
    world.radios.nav1 = "IKVA";
    double lowest_above_threshold = 1e9;
    Readings readings = Derive(world);
    for (int second = 0; second < 1200 && readings.nav1.dme > 2.0; ++second) {
        Fly(world, 1.0);
        readings = Derive(world);
        lowest_above_threshold = std::min(lowest_above_threshold, world.aircraft.altitude - 1400);
    }
    EXPECT_EQ(readings.nav1.glide_flag, 1.0);
    EXPECT_LT(std::fabs(readings.nav1.deviation), 5.0);
    EXPECT_LT(std::fabs(readings.nav1.glide_deviation), 5.0);
    // Two miles out on a three degree path: about 640 feet above the threshold.
    EXPECT_NEAR(world.aircraft.altitude - 1400.0,
                2.0 * Nm * std::tan(3.0 * std::numbers::pi / 180) / MetresPerFoot, 40.0);
    EXPECT_GT(lowest_above_threshold, 600.0);
}

// A dogleg of three waypoints: each is reached in turn, the last stays active, and the aircraft
// ends up on the last leg.
TEST(WorldFlight, FollowsTheGpsPlanLegByLeg) {
    World world = MakeWorld(0.0, FlightCommand::FollowGps);
    world.wind = {.from = 45.0, .knots = 20.0};
    const Position one = Away(world, Home, 30.0, 8.0);
    const Position two = Away(world, one, 120.0, 10.0);
    const Position three = Away(world, two, 60.0, 10.0);
    world.stations = {
        {.ident = "ONE", .type = StationType::Waypoint, .position = one},
        {.ident = "TWO", .type = StationType::Waypoint, .position = two},
        {.ident = "THREE", .type = StationType::Waypoint, .position = three},
    };
    world.radios.gps = {.waypoints = {"ONE", "TWO", "THREE"}, .active = 0, .origin = Home};
    const Position* const targets[] = {&one, &two};
    for (size_t leg = 0; leg < 2; ++leg) {
        double closest = 1e9;
        for (int second = 0; second < 900 && world.radios.gps.active == leg; ++second) {
            Fly(world, 1.0);
            closest = std::min(closest, Inverse(world.aircraft.position, *targets[leg]).distance_m);
        }
        EXPECT_EQ(world.radios.gps.active, leg + 1);
        EXPECT_LT(closest, 1.5 * Nm) << "leg " << leg;
    }
    Fly(world, 300.0);
    const Readings readings = Derive(world);
    EXPECT_EQ(readings.gps.ident, "THREE");
    EXPECT_LT(std::fabs(readings.gps.cross_track_m), 100.0);
    Fly(world, 600.0);  // past the last waypoint: it stays active
    EXPECT_EQ(world.radios.gps.active, 2u);
}

// Without a station to steer by the intercepting commands hold the heading flown.
TEST(WorldFlight, NothingToSteerByHoldsTheHeading) {
    for (const FlightCommand command :
         {FlightCommand::InterceptNav1, FlightCommand::FlyIls, FlightCommand::FollowGps}) {
        World world = MakeWorld(77.0, command);
        world.aircraft.commanded_heading = 200.0;
        world.radios.nav1 = "NONE";
        world.radios.gps.waypoints = {"NONE"};
        Fly(world, 30.0);
        EXPECT_EQ(world.aircraft.heading, 77.0);
        EXPECT_EQ(world.aircraft.altitude, 6000.0);
    }
}

}  // namespace
}  // namespace ehsi::world
