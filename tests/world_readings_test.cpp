// What the world's radios and GPS give, against the geometry of where the stations stand: bearings,
// slant distances, TO/FROM, the sides of the deviations, the glide path, reception at the edges,
// and long distances against GeographicLib's own answers.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <cmath>
#include <numbers>
#include <string>

#include "world/world.h"

namespace ehsi::world {
namespace {

constexpr double Nm = MetresPerNauticalMile;
constexpr Position Home{.lat = 48.0, .lon = 11.0};

Station MakeStation(const char* ident, StationType type, Position at, double range = 0.0) {
    return {.ident = ident,
            .type = type,
            .position = at,
            .range = range > 0.0 ? range : Facts(type).default_range};
}

// An aircraft at Home heading north at 5000 feet, nothing tuned.
World MakeWorld() {
    World world;
    world.aircraft = {.position = Home, .altitude = 5000.0, .heading = 0.0, .speed = 120.0};
    return world;
}

// A point at a magnetic bearing and a distance (nautical miles) from another.
Position Away(const World& world, Position from, double magnetic, double miles) {
    return Direct(from, magnetic + world.magnetic_variation, miles * Nm);
}

struct BearingCase {
    const char* name;
    double bearing_true;  // from the aircraft to the station
    double miles;
    double heading;
    double variation;
    double relative;  // expected, degrees from the nose
};

// The same station heard on NAV1 (a VOR-DME) and on the ADF (an NDB at the same spot).
TEST(WorldReadings, RelativeBearingAndSlantDistance) {
    constexpr BearingCase Cases[] = {
        {"NorthHeadingNorth", 0.0, 10.0, 0.0, 0.0, 0.0},
        {"NorthHeadingEast", 0.0, 10.0, 90.0, 0.0, 270.0},
        {"EastHeadingNorth", 90.0, 10.0, 0.0, 0.0, 90.0},
        {"SouthWestHeadingSouth", 225.0, 25.0, 180.0, 0.0, 45.0},
        {"MagneticHeadingNorthIsTrueTen", 0.0, 10.0, 0.0, 10.0, 350.0},
        {"WestVariation", 0.0, 10.0, 0.0, -4.0, 4.0},
    };
    for (const BearingCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.magnetic_variation = row.variation;
        world.aircraft.heading = row.heading;
        world.aircraft.altitude = 1000.0;
        const Position at = Direct(Home, row.bearing_true, row.miles * Nm);
        world.stations = {MakeStation("BRK", StationType::VorDme, at, 60.0),
                          MakeStation("OBI", StationType::Ndb, at, 60.0)};
        world.stations[0].elevation = 1000.0;
        world.stations[1].elevation = 1000.0;
        world.radios.nav1 = "BRK";
        world.radios.adf = "OBI";
        const Readings readings = Derive(world);
        EXPECT_NEAR(Wrap180(readings.nav1.relative_bearing - row.relative), 0.0, 1e-9);
        EXPECT_NEAR(Wrap180(readings.adf.relative_bearing - row.relative), 0.0, 1e-9);
        EXPECT_EQ(readings.nav1.signal, 1.0);
        EXPECT_EQ(readings.adf.signal, 1.0);
        EXPECT_EQ(readings.nav1.ident, "BRK");
        // Both a thousand feet up: the chord is longer than the arc on the ellipsoid by 1000
        // feet in the earth's radius, 5e-5 of it.
        EXPECT_NEAR(readings.nav1.dme, row.miles, row.miles * 6e-5);
        EXPECT_EQ(readings.heading, row.heading);
    }
}

// Ten miles out and one mile up: the slant, not the ground distance. The aircraft's height counts
// from the station's horizontal plane, which the earth's curve drops 27 metres below it there.
TEST(WorldReadings, DmeIsTheSlantDistance) {
    World world = MakeWorld();
    world.stations = {MakeStation("BRK", StationType::VorDme, Away(world, Home, 0.0, 10.0))};
    world.stations[0].elevation = 1000.0;
    world.aircraft.altitude = 1000.0 + Nm / MetresPerFoot;
    world.radios.nav1 = "BRK";
    const double drop = 10.0 * Nm * 10.0 * Nm / (2.0 * 6.371e6);
    EXPECT_NEAR(Derive(world).nav1.dme, std::hypot(10.0 * Nm, Nm + drop) / Nm, 0.001);
}

struct VorCase {
    const char* name;
    double radial;  // magnetic, from the station to the aircraft
    double course;  // selected
    double variation;
    uint32_t to_from;
    double deviation;  // needle units: positive with the course line to the aircraft's right
};

// Course 090 through the station: east of it the aircraft flies FROM, west of it TO. South of the
// line is right of it when flying east, so the line lies to the left: negative.
TEST(WorldReadings, VorToFromAndDeviationOnBothSides) {
    constexpr VorCase Cases[] = {
        {"FromOnCourse", 90.0, 90.0, 0.0, ToFromFrom, 0.0},
        {"FromSouthOfLine", 95.0, 90.0, 0.0, ToFromFrom, -63.5},
        {"FromNorthOfLine", 85.0, 90.0, 0.0, ToFromFrom, 63.5},
        {"ToOnCourse", 270.0, 90.0, 0.0, ToFromTo, 0.0},
        {"ToSouthOfLine", 265.0, 90.0, 0.0, ToFromTo, -63.5},
        {"ToNorthOfLine", 275.0, 90.0, 0.0, ToFromTo, 63.5},
        {"FullScaleAtTenDegrees", 80.0, 90.0, 0.0, ToFromFrom, 127.0},
        {"LimitedBeyond", 120.0, 90.0, 0.0, ToFromFrom, -127.0},
        {"LimitedBeyondTo", 200.0, 90.0, 0.0, ToFromTo, -127.0},
        {"AcrossNorth", 358.0, 0.0, 0.0, ToFromFrom, 25.4},
        {"AcrossNorthTo", 182.0, 0.0, 0.0, ToFromTo, 25.4},
        {"MagneticRadial", 92.0, 90.0, 7.0, ToFromFrom, -25.4},
    };
    for (const VorCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.magnetic_variation = row.variation;
        world.stations = {MakeStation("VOR", StationType::Vor, Home)};
        world.aircraft.position = Away(world, Home, row.radial, 20.0);
        world.radios.nav1 = "VOR";
        world.radios.nav1_course = row.course;
        const Readings readings = Derive(world);
        EXPECT_EQ(readings.nav1.to_from, row.to_from);
        EXPECT_NEAR(readings.nav1.deviation, row.deviation, 1e-6);
        EXPECT_EQ(readings.nav1.code, 0u);
        EXPECT_EQ(readings.nav1.dme, NoDme);  // a plain VOR: exactly -1
    }
}

struct LocalizerCase {
    const char* name;
    double radial;  // magnetic, from the threshold to the aircraft
    double deviation;
};

// Runway 27: front course 270, approached from the east. Flying west, north is to the right.
TEST(WorldReadings, LocalizerDeviationOnBothSidesAndItsLimit) {
    constexpr LocalizerCase Cases[] = {
        {"OnCentreline", 90.0, 0.0},
        {"SouthOfCentreline", 91.0, 50.8},
        {"NorthOfCentreline", 89.0, -50.8},
        {"FullScale", 92.5, 127.0},
        {"LimitedSouth", 95.0, 127.0},
        {"LimitedNorth", 80.0, -127.0},
        {"PastTheThresholdNorth", 271.0, -50.8},
    };
    for (const LocalizerCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.stations = {MakeStation("IKVA", StationType::Ils, Home)};
        world.stations[0].course = 270.0;
        world.aircraft.position = Away(world, Home, row.radial, 6.0);
        world.radios.nav1 = "IKVA";
        for (const double selected : {270.0, 0.0}) {  // the course selector changes nothing
            world.radios.nav1_course = selected;
            const Readings readings = Derive(world);
            EXPECT_NEAR(readings.nav1.deviation, row.deviation, 1e-6);
            EXPECT_EQ(readings.nav1.to_from, ToFromNone);
            EXPECT_EQ(readings.nav1.code, LocalizerBit | GlideslopeBit);
        }
    }
}

struct GlideCase {
    const char* name;
    double above_path;  // degrees of elevation above the 3 degree path, seen from the threshold
    double deviation;
};

// Five miles out on the centreline; the altitude for an angle allows for the earth's curve.
TEST(WorldReadings, GlideslopeAboveOnAndBelowThePath) {
    constexpr GlideCase Cases[] = {
        {"OnPath", 0.0, 0.0},         {"Above", 0.35, 63.5},        {"Below", -0.35, -63.5},
        {"FullScaleAbove", 0.7, 127}, {"LimitedAbove", 1.5, 127.0}, {"LimitedBelow", -1.5, -127.0},
    };
    constexpr double Distance = 5.0 * Nm;
    constexpr double Elevation = 1500.0;
    for (const GlideCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.stations = {MakeStation("IKVA", StationType::Ils, Home)};
        world.stations[0].course = 270.0;
        world.stations[0].elevation = Elevation;
        world.radios.nav1 = "IKVA";
        world.aircraft.position = Away(world, Home, 90.0, 5.0);
        const double angle = (3.0 + row.above_path) * std::numbers::pi / 180.0;
        const double height = Distance * std::tan(angle) + Distance * Distance / (2 * 6.371e6);
        world.aircraft.altitude = Elevation + height / MetresPerFoot;
        const Readings readings = Derive(world);
        EXPECT_EQ(readings.nav1.glide_flag, 1.0);
        EXPECT_NEAR(readings.nav1.glide_deviation, row.deviation, 0.3);
    }
}

// The glide path's sector: on the approach side, within eight degrees of the centreline.
TEST(WorldReadings, GlideslopeFlagOnlyInItsSector) {
    World world = MakeWorld();
    world.stations = {MakeStation("IKVA", StationType::Ils, Home)};
    world.stations[0].course = 270.0;
    world.radios.nav1 = "IKVA";
    for (const auto& [radial, flag] :
         {std::pair{97.5, 1.0}, {82.5, 1.0}, {98.5, 0.0}, {81.5, 0.0}, {270.0, 0.0}}) {
        SCOPED_TRACE(radial);
        world.aircraft.position = Away(world, Home, radial, 5.0);
        const Readings readings = Derive(world);
        EXPECT_EQ(readings.nav1.signal, 1.0);
        EXPECT_EQ(readings.nav1.glide_flag, flag);
        if (flag == 0.0) {
            EXPECT_EQ(readings.nav1.glide_deviation, 0.0);
        }
    }
}

struct ReceptionCase {
    const char* name;
    StationType type;
    double range;
    double miles;
    double altitude;  // feet; the station stands at sea level
    double signal;
};

TEST(WorldReadings, ReceptionWithinRangeAndAboveTheHorizon) {
    constexpr ReceptionCase Cases[] = {
        {"JustInsideRange", StationType::Vor, 40.0, 39.99, 12000.0, 1.0},
        {"JustOutsideRange", StationType::Vor, 40.0, 40.01, 12000.0, 0.0},
        {"NdbInsideRange", StationType::Ndb, 25.0, 24.99, 12000.0, 1.0},
        {"NdbOutsideRange", StationType::Ndb, 25.0, 25.01, 12000.0, 0.0},
        // From 1000 feet the horizon of a station on the ground lies 33.6 miles off.
        {"LowBelowTheHorizon", StationType::Vor, 200.0, 35.0, 1000.0, 0.0},
        {"LowAboveTheHorizon", StationType::Vor, 200.0, 32.0, 1000.0, 1.0},
        {"HighAboveTheHorizon", StationType::Vor, 200.0, 100.0, 10000.0, 1.0},
        {"HighBelowTheHorizon", StationType::Vor, 200.0, 110.0, 10000.0, 0.0},
        {"OnTheGroundTenMilesApart", StationType::Vor, 200.0, 10.0, 0.0, 0.0},
    };
    for (const ReceptionCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.aircraft.altitude = row.altitude;
        world.stations = {
            MakeStation("STN", row.type, Away(world, Home, 30.0, row.miles), row.range)};
        world.radios.nav1 = "STN";
        world.radios.adf = "STN";
        const Readings readings = Derive(world);
        const double signal =
            row.type == StationType::Ndb ? readings.adf.signal : readings.nav1.signal;
        EXPECT_EQ(signal, row.signal);
        if (row.signal == 0.0) {
            EXPECT_EQ(readings.nav1.relative_bearing, ParkedBearing);
            EXPECT_EQ(readings.adf.relative_bearing, ParkedBearing);
            EXPECT_EQ(readings.nav1.ident, "");
        }
    }

    // The range is an open edge: a station exactly at it is not heard, a hair inside it is.
    World world = MakeWorld();
    world.stations = {MakeStation("STN", StationType::Vor, Away(world, Home, 30.0, 20.0), 20.0)};
    world.radios.nav1 = "STN";
    const double metres = Inverse(world.stations[0].position, Home).distance_m;
    double range = metres / Nm;
    for (int step = 0; step < 8 && range * Nm != metres; ++step) {
        range = std::nextafter(range, range * Nm < metres ? 1e9 : 0.0);
    }
    ASSERT_EQ(range * Nm, metres) << "no range lands on the distance itself";
    world.stations[0].range = range;
    EXPECT_EQ(Derive(world).nav1.signal, 0.0);
    world.stations[0].range = range + 1e-9;
    EXPECT_EQ(Derive(world).nav1.signal, 1.0);
}

// What each kind of station gives a NAV receiver, and what the ADF makes of a VOR.
TEST(WorldReadings, WhatEachKindGivesTheRadios) {
    World world = MakeWorld();
    const Position at = Away(world, Home, 0.0, 10.0);
    world.stations = {
        MakeStation("DME", StationType::Dme, at),       MakeStation("NDB", StationType::Ndb, at),
        MakeStation("LOC", StationType::Localizer, at), MakeStation("VOR", StationType::Vor, at),
        MakeStation("WPT", StationType::Waypoint, at),
    };
    world.stations[2].dme = true;
    auto tune = [&world](const char* nav1, const char* nav2, const char* adf) {
        world.radios.nav1 = nav1;
        world.radios.nav2 = nav2;
        world.radios.adf = adf;
    };
    tune("DME", "NDB", "VOR");
    Readings readings = Derive(world);
    EXPECT_EQ(readings.nav1.signal, 0.0);  // a distance, nothing to steer by
    // Up 5000 feet, and the earth's curve drops the station's horizontal plane by 27 metres.
    EXPECT_NEAR(readings.nav1.dme, std::hypot(10.0 * Nm, 5000 * MetresPerFoot) / Nm, 0.005);
    EXPECT_EQ(readings.nav2.signal, 0.0);
    EXPECT_EQ(readings.nav2.code, 0u);
    EXPECT_EQ(readings.adf.signal, 0.0);
    tune("LOC", "WPT", "nothing");
    readings = Derive(world);
    EXPECT_EQ(readings.nav1.signal, 1.0);
    EXPECT_EQ(readings.nav1.code, LocalizerBit);
    EXPECT_GT(readings.nav1.dme, 9.9);
    EXPECT_EQ(readings.nav1.glide_flag, 0.0);
    EXPECT_EQ(readings.nav2.signal, 0.0);
    EXPECT_EQ(readings.adf.signal, 0.0);
}

// An ILS out of range still tells its kind, so the gauge shows the ILS with a dead glideslope.
TEST(WorldReadings, AnIlsOutOfRangeKeepsItsCode) {
    World world = MakeWorld();
    world.stations = {MakeStation("IKVA", StationType::Ils, Away(world, Home, 0.0, 30.0))};
    world.radios.nav1 = "IKVA";
    const Readings readings = Derive(world);
    EXPECT_EQ(readings.nav1.signal, 0.0);
    EXPECT_EQ(readings.nav1.code, LocalizerBit | GlideslopeBit);
    EXPECT_EQ(readings.nav1.glide_flag, 0.0);
    EXPECT_EQ(readings.nav1.deviation, 0.0);
    EXPECT_EQ(readings.nav1.dme, NoDme);
}

struct CrossTrackCase {
    const char* name;
    double side;  // degrees from the leg's direction toward the aircraft
    double cross_track;
};

// A leg north-east from Home to WPT; the aircraft a mile to one side of its middle.
TEST(WorldReadings, GpsCrossTrackSignedLikeTheDeviation) {
    constexpr CrossTrackCase Cases[] = {
        {"LeftOfTheLeg", -90.0, Nm},
        {"RightOfTheLeg", 90.0, -Nm},
        {"OnTheLeg", 0.0, 0.0},
    };
    for (const CrossTrackCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.stations = {MakeStation("WPT", StationType::Waypoint, Away(world, Home, 45.0, 40))};
        world.radios.gps = {.waypoints = {"WPT"}, .active = 0, .origin = Home};
        const GeographicLib::GeodesicLine leg = GeographicLib::Geodesic::WGS84().InverseLine(
            Home.lat, Home.lon, world.stations[0].position.lat, world.stations[0].position.lon);
        double lat = 0.0;
        double lon = 0.0;
        double azimuth = 0.0;
        leg.Position(20.0 * Nm, lat, lon, azimuth);
        const Position middle{.lat = lat, .lon = lon};
        world.aircraft.position = row.side == 0.0 ? middle : Direct(middle, azimuth + row.side, Nm);
        const Readings readings = Derive(world);
        EXPECT_NEAR(readings.gps.cross_track_m, row.cross_track, 0.01);
        EXPECT_EQ(readings.gps.ident, "WPT");
    }
}

// The GPS bearing is the bearing to the waypoint, magnetic, whatever the heading or the wind.
TEST(WorldReadings, GpsBearingIsToTheWaypointWhateverTheHeadingAndWind) {
    World world = MakeWorld();
    world.magnetic_variation = 3.0;
    world.stations = {MakeStation("WPT", StationType::Waypoint, Away(world, Home, 120.0, 30.0))};
    world.radios.gps = {.waypoints = {"WPT"}, .active = 0, .origin = Home};
    for (const double heading : {0.0, 120.0, 250.0}) {
        world.aircraft.heading = heading;
        world.wind = {.from = heading + 90.0, .knots = 40.0};
        const Readings readings = Derive(world);
        EXPECT_NEAR(readings.gps.bearing_deg, 120.0, 1e-9);
        EXPECT_NEAR(readings.gps.bearing_rad, 120.0 * std::numbers::pi / 180.0, 1e-11);
        EXPECT_NEAR(readings.gps.distance_m, 30.0 * Nm, 1e-6);
        // A direct leg from Home: no cross-track while the aircraft stands at its start.
        EXPECT_NEAR(readings.gps.cross_track_m, 0.0, 1e-6);
    }
}

// A wind from the left slows the aircraft down and drifts it: the ground speed from the wind
// triangle, in metres a second.
TEST(WorldReadings, GroundSpeedThroughTheWind) {
    World world = MakeWorld();
    world.aircraft.heading = 0.0;
    world.wind = {.from = 270.0, .knots = 30.0};
    EXPECT_NEAR(Ground(world).track, std::atan2(30.0, 120.0) * 180.0 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(Derive(world).gps.ground_speed_ms, std::hypot(120.0, 30.0) * 1852.0 / 3600.0, 1e-9);
    world.wind = {.from = 0.0, .knots = 30.0};
    EXPECT_NEAR(Derive(world).gps.ground_speed_ms, 90.0 * 1852.0 / 3600.0, 1e-9);
}

struct FarCase {
    const char* name;
    Position aircraft;
    Position station;
    double altitude;  // feet
};

// Hundreds of miles, at latitudes where a flat earth would be degrees and miles out: the answers
// are GeographicLib's own.
TEST(WorldReadings, LongDistancesAgreeWithGeographicLib) {
    constexpr FarCase Cases[] = {
        {"NorwaySeaToSweden", {.lat = 62.0, .lon = 2.0}, {.lat = 63.5, .lon = 8.0}, 40000.0},
        {"AlaskaAcross", {.lat = 64.8, .lon = -147.7}, {.lat = 66.9, .lon = -151.5}, 38000.0},
        {"EquatorEast", {.lat = 0.5, .lon = 30.0}, {.lat = -1.0, .lon = 32.5}, 41000.0},
        {"FarWaypointOnly", {.lat = 50.0, .lon = -5.0}, {.lat = 40.6, .lon = -73.8}, 0.0},
    };
    const GeographicLib::Geodesic& earth = GeographicLib::Geodesic::WGS84();
    for (const FarCase& row : Cases) {
        SCOPED_TRACE(row.name);
        World world = MakeWorld();
        world.magnetic_variation = -6.0;
        world.aircraft.position = row.aircraft;
        world.aircraft.altitude = row.altitude;
        world.aircraft.heading = 33.0;
        world.stations = {MakeStation("FAR", StationType::VorDme, row.station, 2000.0)};
        world.stations[0].type = row.altitude > 0 ? StationType::VorDme : StationType::Waypoint;
        world.radios.nav1 = "FAR";
        world.radios.nav1_course = 0.0;
        world.radios.gps = {.waypoints = {"FAR"}, .active = 0, .origin = row.aircraft};
        double distance = 0.0;
        double azimuth = 0.0;
        double at_station = 0.0;
        earth.Inverse(row.aircraft.lat, row.aircraft.lon, row.station.lat, row.station.lon,
                      distance, azimuth, at_station);
        const Readings readings = Derive(world);
        EXPECT_NEAR(readings.gps.distance_m, distance, 1e-6);
        EXPECT_NEAR(readings.gps.bearing_deg, Wrap360(azimuth + 6.0), 1e-9);
        if (row.altitude == 0.0) {
            continue;
        }
        EXPECT_EQ(readings.nav1.signal, 1.0);
        EXPECT_NEAR(Wrap180(readings.nav1.relative_bearing - (azimuth - (33.0 - 6.0))), 0.0, 1e-9);
        double ax = 0.0, ay = 0.0, az = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
        const GeographicLib::Geocentric& centred = GeographicLib::Geocentric::WGS84();
        centred.Forward(row.aircraft.lat, row.aircraft.lon, row.altitude * MetresPerFoot, ax, ay,
                        az);
        centred.Forward(row.station.lat, row.station.lon, 0.0, sx, sy, sz);
        EXPECT_NEAR(readings.nav1.dme, std::hypot(ax - sx, ay - sy, az - sz) / Nm, 1e-6);
        // The radial the aircraft is on, against the course 000 selected: TO or FROM by it.
        double back = 0.0;
        double radial = 0.0;
        double unused = 0.0;
        earth.Inverse(row.station.lat, row.station.lon, row.aircraft.lat, row.aircraft.lon, back,
                      radial, unused);
        const double magnetic_radial = Wrap360(radial + 6.0);
        const bool from = magnetic_radial < 90.0 || magnetic_radial > 270.0;
        EXPECT_EQ(readings.nav1.to_from, from ? ToFromFrom : ToFromTo);
    }
}

// A long leg across the Atlantic with the aircraft ten miles to its right, half way: the
// cross-track is the geodesic perpendicular, to a centimetre.
TEST(WorldReadings, CrossTrackOnALongLeg) {
    World world = MakeWorld();
    const Position start{.lat = 51.47, .lon = -0.45};
    const Position end{.lat = 40.64, .lon = -73.78};
    world.stations = {MakeStation("END", StationType::Waypoint, end)};
    world.radios.gps = {.waypoints = {"END"}, .active = 0, .origin = start};
    const GeographicLib::GeodesicLine leg =
        GeographicLib::Geodesic::WGS84().InverseLine(start.lat, start.lon, end.lat, end.lon);
    double lat = 0.0;
    double lon = 0.0;
    double azimuth = 0.0;
    leg.Position(leg.Distance() / 2.0, lat, lon, azimuth);
    world.aircraft.position = Direct({.lat = lat, .lon = lon}, azimuth + 90.0, 10.0 * Nm);
    EXPECT_NEAR(Derive(world).gps.cross_track_m, -10.0 * Nm, 0.01);
}

}  // namespace
}  // namespace ehsi::world
