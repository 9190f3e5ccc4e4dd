// Reading a world from its TOML table: the documented example whole, the defaults, and refusals
// that name the key and where it stands.
#include <gtest/gtest.h>

#include <string>

#include "world/world_toml.h"

namespace ehsi::world {
namespace {

// The whole documented world in one text: an inline wind table, four stations of four kinds (one
// with its own range, one ILS with course, glideslope and DME), the aircraft, and the radios with
// a two-waypoint GPS plan. Both parts of the first test parse it, the second with one extra line
// appended.
constexpr const char* Example = R"(
[world]
magnetic_variation = 2.0
wind = { from = 270, knots = 15 }

[[world.stations]]
ident = "BRK"
type = "vor-dme"
lat = 48.1234
lon = 11.5678
elevation = 1500
range = 60

[[world.stations]]
ident = "IMNW"
type = "ils"
lat = 48.35
lon = 11.82
elevation = 1487
course = 263
glideslope = 3.0
dme = true

[[world.stations]]
ident = "OBI"
type = "ndb"
lat = 48.2
lon = 11.4

[[world.stations]]
ident = "WPT1"
type = "waypoint"
lat = 48.3
lon = 11.6

[world.aircraft]
lat = 48.0
lon = 11.3
altitude = 4000
heading = 90
speed = 120
command = "ils"

[world.radios]
nav1 = "IMNW"
nav2 = "BRK"
adf = "OBI"
nav1_course = 263
nav2_course = 0
heading_bug = 100
gps = ["WPT1", "BRK"]
)";

// Checks values read straight from the text and values the reader fills in itself: the kind's
// range for stations that give none, the active leg, and the plan's origin.
TEST(WorldToml, ReadsTheDocumentedExample) {
    World world;
    WorldError error;
    // ASSERT rather than EXPECT, so a refused example ends the test before the fields are read,
    // and the error's text shows which key was refused.
    ASSERT_TRUE(ParseWorld(Example, &world, &error)) << error.ToString();
    EXPECT_EQ(world.magnetic_variation, 2.0);
    EXPECT_EQ(world.wind.from, 270.0);
    EXPECT_EQ(world.wind.knots, 15.0);
    // The count is asserted before stations[0] to stations[2] are indexed, so a short list ends
    // the test instead of reading past the end; the stations keep the order of the text.
    ASSERT_EQ(world.stations.size(), 4u);
    const Station& brk = world.stations[0];
    EXPECT_EQ(brk.type, StationType::VorDme);
    EXPECT_EQ(brk.position.lat, 48.1234);
    EXPECT_EQ(brk.elevation, 1500.0);
    EXPECT_EQ(brk.range, 60.0);
    const Station& ils = world.stations[1];
    EXPECT_EQ(ils.type, StationType::Ils);
    EXPECT_EQ(ils.course, 263.0);
    EXPECT_TRUE(ils.dme);
    EXPECT_EQ(ils.range, 18.0);                // the kind's range when none is given
    EXPECT_EQ(world.stations[2].range, 25.0);  // an NDB's
    EXPECT_EQ(world.aircraft.altitude, 4000.0);
    // The aircraft's heading key lands in commanded_heading, here 90.
    EXPECT_EQ(world.aircraft.commanded_heading, 90.0);
    // command = "ils" reads as FlightCommand::FlyIls.
    EXPECT_EQ(world.aircraft.command, FlightCommand::FlyIls);
    EXPECT_EQ(world.radios.nav1, "IMNW");
    EXPECT_EQ(world.radios.adf, "OBI");
    EXPECT_EQ(world.radios.nav1_course, 263.0);
    EXPECT_EQ(world.radios.heading_bug, 100.0);
    EXPECT_EQ(world.radios.gps.waypoints, (std::vector<std::string>{"WPT1", "BRK"}));
    // With no gps_active key the plan's first waypoint, index 0, is the active one.
    EXPECT_EQ(world.radios.gps.active, 0u);
    EXPECT_EQ(world.radios.gps.origin.lat, 48.0);  // the plan starts where the aircraft is

    // A flight that starts on the plan's second leg.
    const std::string later = std::string(Example) + "gps_active = \"BRK\"\n";
    // The appended line follows [world.radios], the Example's last table, so gps_active is read as
    // a radios key. "BRK" is the second entry of ["WPT1", "BRK"], so active becomes 1. The same
    // world is parsed into again.
    ASSERT_TRUE(ParseWorld(later, &world, &error)) << error.ToString();
    EXPECT_EQ(world.radios.gps.active, 1u);
}

// Only the aircraft's lat, lon and heading are given; every other value checked here is the
// reader's default.
TEST(WorldToml, TheLeastWorldTakesDefaults) {
    World world;
    WorldError error;
    ASSERT_TRUE(ParseWorld("[world.aircraft]\nlat = 1\nlon = 2\nheading = 45\n", &world, &error))
        << error.ToString();
    EXPECT_EQ(world.magnetic_variation, 0.0);
    EXPECT_EQ(world.wind.knots, 0.0);
    EXPECT_TRUE(world.stations.empty());
    // No command key leaves the aircraft holding its heading.
    EXPECT_EQ(world.aircraft.command, FlightCommand::HeadingHold);
    EXPECT_EQ(world.radios.heading_bug, 45.0);  // the bug starts on the heading
    EXPECT_EQ(world.radios.nav1, "");
}

// One refusal: text that makes the world invalid, and where and how the reader must say so.
struct BadCase {
    const char* name;
    const char* text;  // appended to a valid world
    int line;          // of the offending key or value, counting the valid part's lines
    // A prefix the error message must start with, so a row may give only the start of a long
    // message, as "world.aircraft.heading: must be".
    const char* message;
};

// The valid part: three lines.
constexpr const char* Valid = "[world.aircraft]\nlat = 48\nlon = 11\n";

constexpr BadCase BadCases[] = {
    {"UnknownAircraftKey", "speeed = 120\n", 4, "world.aircraft: unknown key 'speeed'"},
    {"LatitudeOutOfRange", "[[world.stations]]\nident = \"A\"\ntype = \"vor\"\nlat = 91\nlon = 0\n",
     7, "world.stations[0].lat: must be a number from -90 to 90"},
    {"TextForANumber", "heading = \"north\"\n", 4, "world.aircraft.heading: must be"},
    {"NotANumber", "speed = nan\n", 4, "world.aircraft.speed: must be"},
    {"UnknownType", "[[world.stations]]\nident = \"A\"\ntype = \"tacan\"\nlat = 1\nlon = 1\n", 6,
     "world.stations[0].type: 'tacan' is none of vor, vor-dme, dme, ndb, loc, ils, waypoint"},
    {"LocalizerWithoutCourse",
     "[[world.stations]]\nident = \"I\"\ntype = \"loc\"\nlat = 1\nlon = 1\n", 4,
     "world.stations[0]: 'course' is missing"},
    {"CourseOnAVor",
     "[[world.stations]]\nident = \"V\"\ntype = \"vor\"\nlat = 1\nlon = 1\ncourse = 90\n", 9,
     "world.stations[0].course: a station of type 'vor' has none"},
    {"GlideslopeOnALocalizer",
     "[[world.stations]]\nident = \"I\"\ntype = \"loc\"\nlat = 1\nlon = 1\ncourse = 90\n"
     "glideslope = 3\n",
     10, "world.stations[0].glideslope: a station of type 'loc' has none"},
    {"RangeOfAWaypoint",
     "[[world.stations]]\nident = \"W\"\ntype = \"waypoint\"\nlat = 1\nlon = 1\nrange = 5\n", 9,
     "world.stations[0].range: a station of type 'waypoint' has none"},
    {"ZeroRange",
     "[[world.stations]]\nident = \"V\"\ntype = \"vor\"\nlat = 1\nlon = 1\nrange = 0\n", 9,
     "world.stations[0].range: must be a number from 0 (not included) to 2000"},
    {"IdentWithASpace", "[[world.stations]]\nident = \"A B\"\ntype = \"vor\"\n", 5,
     "world.stations[0].ident: must be 1 to 8 printable characters without spaces"},
    {"DuplicateIdent",
     "[[world.stations]]\nident = \"A\"\ntype = \"vor\"\nlat = 1\nlon = 1\n"
     "[[world.stations]]\nident = \"A\"\ntype = \"ndb\"\nlat = 2\nlon = 2\n",
     10, "world.stations[1].ident: 'A' names an earlier station too"},
    {"TunedToNothing", "[world.radios]\nnav1 = \"XYZ\"\n", 5,
     "world.radios.nav1: 'XYZ' names no station"},
    {"NdbOnNav",
     "[[world.stations]]\nident = \"N\"\ntype = \"ndb\"\nlat = 1\nlon = 1\n"
     "[world.radios]\nnav2 = \"N\"\n",
     10, "world.radios.nav2: 'N' is a station of type 'ndb', which a NAV receiver cannot"},
    {"VorOnAdf",
     "[[world.stations]]\nident = \"V\"\ntype = \"vor\"\nlat = 1\nlon = 1\n"
     "[world.radios]\nadf = \"V\"\n",
     10, "world.radios.adf: 'V' is a station of type 'vor', which the ADF cannot receive"},
    {"PlanNamesNothing", "[world.radios]\ngps = [\"A\"]\n", 5,
     "world.radios.gps[0]: 'A' names no station"},
    {"PlanNotAList", "[world.radios]\ngps = \"A\"\n", 5,
     "world.radios.gps: must be a list of identifiers"},
    {"ActiveOutsideThePlan",
     "[[world.stations]]\nident = \"W\"\ntype = \"waypoint\"\nlat = 1\nlon = 1\n"
     "[world.radios]\ngps = [\"W\"]\ngps_active = \"X\"\n",
     11, "world.radios.gps_active: 'X' is no waypoint of world.radios.gps"},
    {"ActiveWithoutAPlan", "[world.radios]\ngps_active = \"X\"\n", 5,
     "world.radios.gps_active: 'X' is no waypoint of world.radios.gps"},
    {"UnknownCommand", "command = \"loop\"\n", 4,
     "world.aircraft.command: 'loop' is none of heading, bug, nav1, ils, gps"},
    {"WindWithoutSpeed", "[world]\nwind = { from = 10 }\n", 5, "world.wind: 'knots' is missing"},
    {"UnknownWorldKey", "[world]\nweather = 1\n", 5, "world: unknown key 'weather'"},
    {"DmeNotABool",
     "[[world.stations]]\nident = \"I\"\ntype = \"ils\"\nlat = 1\nlon = 1\ncourse = 1\n"
     "dme = 1\n",
     10, "world.stations[0].dme: must be true or false"},
};

// EXPECT rather than ASSERT, so every row runs even after one fails, and SCOPED_TRACE names the
// row in each failure.
TEST(WorldToml, RefusesWithTheKeyAndItsPlace) {
    for (const BadCase& row : BadCases) {
        SCOPED_TRACE(row.name);
        // A fresh world and error for each row, so nothing read or reported for one row carries
        // into the next.
        World world;
        WorldError error;
        EXPECT_FALSE(ParseWorld(std::string(Valid) + row.text, &world, &error));
        EXPECT_EQ(error.line, row.line) << error.ToString();
        // rfind with position 0 can only match at the very start, so it returns 0 exactly when the
        // message begins with the row's prefix and npos otherwise.
        EXPECT_EQ(error.message.rfind(row.message, 0), 0u) << error.message;
    }
}

// Refusals of the [world] table itself; here the messages are compared whole.
TEST(WorldToml, RefusesAWorldWithoutItsTable) {
    World world;
    WorldError error;
    EXPECT_FALSE(ParseWorld("[world]\nmagnetic_variation = 1\n", &world, &error));
    EXPECT_EQ(error.message, "world: 'aircraft' is missing");
    EXPECT_FALSE(ParseWorld("title = \"x\"\n", &world, &error));
    EXPECT_EQ(error.message, "world: a [world] table is missing");
    EXPECT_FALSE(ParseWorld("world = 3\n", &world, &error));
    EXPECT_EQ(error.message, "world: must be a table");
    EXPECT_EQ(error.line, 1);
    // Broken TOML (an unclosed header): only the line is checked, not the message.
    EXPECT_FALSE(ParseWorld("[world\n", &world, &error));
    EXPECT_EQ(error.line, 1);
}

}  // namespace
}  // namespace ehsi::world
