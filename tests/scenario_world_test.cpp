// Scenarios over a navigation world: the world's readings in the host's store tick by tick, the
// timeline's flight commands and tuning, values the scenario lays over the world's, and the
// world's keys and events refused with their places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flight/scenario.h"
#include "draw/render.h"
#include "tests/support/gauge_fixture.h"
#include "world/world.h"

namespace ehsi::test {
namespace {

using flight::Scenario;
using flight::ScenarioError;

// A VOR-DME 10 nm east of the aircraft, which heads east at 120 knots on NAV1's course 090; an
// NDB and a second VOR north, and a GPS plan to a waypoint beyond the VOR.
constexpr const char* Flight = R"(
[world]
[[world.stations]]
ident = "EAS"
type = "vor-dme"
lat = 50.0
lon = 8.26
[[world.stations]]
ident = "NOR"
type = "vor"
lat = 50.3
lon = 8.0
[[world.stations]]
ident = "NB"
type = "ndb"
lat = 50.1
lon = 8.0
[[world.stations]]
ident = "WPT"
type = "waypoint"
lat = 50.0
lon = 8.6
[world.aircraft]
lat = 50.0
lon = 8.0
altitude = 3000
heading = 90
speed = 120
[world.radios]
nav1 = "EAS"
nav2 = "NOR"
adf = "NB"
nav1_course = 90
gps = ["EAS", "WPT"]
)";

Scenario Parse(const std::string& text) {
    Scenario scenario;
    ScenarioError error;
    EXPECT_TRUE(flight::ParseScenario(text, "test.toml", &scenario, &error)) << error.ToString();
    return scenario;
}

class WorldScenarioTest : public GaugeTest {
  protected:
    // Runs to the tick, and returns the run's view then.
    void RunTo(flight::ScenarioRun& run, int64_t tick) {
        std::string error;
        while (run.tick() < tick) {
            ASSERT_TRUE(run.Step(&error)) << error;
        }
    }
};

// The store holds what a world of its own, stepped alike, derives: on the first tick the world as
// the file sets it up, then 1/18 s further each tick.
TEST_F(WorldScenarioTest, TheWorldsReadingsReachTheStoreEachTick) {
    const Scenario s = Parse(std::string(Flight) + "[[moments]]\nat = 10\n");
    ASSERT_TRUE(s.world);
    flight::ScenarioRun run(s, host());
    EXPECT_EQ(vars().Number(Token::Nav1Course), 90.0) << "the settings reach the store at once";
    world::World alone = *s.world;
    int64_t stepped = 0;
    double first_dme = 0.0;
    for (const int64_t tick : {0, 1, 2, 18, 180}) {
        RunTo(run, tick);
        for (; stepped < tick; ++stepped) {
            world::Step(alone, 1.0 / 18.0);
        }
        const world::Readings expected = world::Derive(alone);
        EXPECT_DOUBLE_EQ(vars().Number(Token::Heading), expected.heading) << tick;
        EXPECT_DOUBLE_EQ(vars().Number(Token::Nav1DmeDistance), expected.nav1.dme) << tick;
        EXPECT_DOUBLE_EQ(vars().Number(Token::Nav2RelBearing), expected.nav2.relative_bearing)
            << tick;
        EXPECT_DOUBLE_EQ(vars().Number(Token::AdfRelBearing), expected.adf.relative_bearing)
            << tick;
        EXPECT_DOUBLE_EQ(vars().Number(Token::GpsWaypointDistance), expected.gps.distance_m)
            << tick;
        EXPECT_STREQ(vars().Text(Token::Nav1Ident), "EAS") << tick;
        EXPECT_EQ(vars().Integer(Token::Nav1ToFrom), world::ToFromTo) << tick;
        first_dme = tick == 0 ? vars().Number(Token::Nav1DmeDistance) : first_dme;
    }
    // 10 seconds at 120 knots in still air: a third of a nautical mile closer.
    EXPECT_NEAR(first_dme - vars().Number(Token::Nav1DmeDistance), 1.0 / 3.0, 0.002);
    EXPECT_EQ(Result(host::Element::CdiIdentReadout).hidden, false);
    EXPECT_EQ(host().text(host::Element::CdiIdentReadout).substr(0, 3), "EAS");
}

// What the scenario sets or ramps is what the gauge sees for as long as it lasts; then the world's
// value returns. Settings are set once and stay the knobs' to move.
TEST_F(WorldScenarioTest, ValuesTheScenarioLaysOverTheWorldWin) {
    const Scenario s = Parse(std::string(Flight) + R"(
[initial]
Nav2Ident = "BAD"
[[events]]
tick = 2
until_tick = 4
set = { Nav1Signal = 0.0 }
[[events]]
tick = 3
until_tick = 5
ramp = { Nav1Deviation = [40, 60] }
[[events]]
tick = 3
set = { AdfSignal = 0.0 }
[[events]]
tick = 3
set = { Nav1Course = 89 }
[[events]]
tick = 4
click = "CRS"
button = "right"
[[events]]
tick = 7
set = { AdfSignal = 0.5 }
)");
    flight::ScenarioRun run(s, host());
    RunTo(run, 0);
    const char* const held_text = vars().Text(Token::Nav2Ident);
    struct Row {
        int64_t tick;
        double nav1_signal;
        double deviation;  // NaN: the world's own, near 0 on the course line 090
        double adf_signal;
        double course;
    };
    const double World = NAN;
    const Row rows[] = {
        {.tick = 1, .nav1_signal = 1.0, .deviation = World, .adf_signal = 1.0, .course = 90.0},
        {.tick = 2, .nav1_signal = 0.0, .deviation = World, .adf_signal = 1.0, .course = 90.0},
        {.tick = 3, .nav1_signal = 0.0, .deviation = 40.0, .adf_signal = 0.0, .course = 89.0},
        {.tick = 4, .nav1_signal = 0.0, .deviation = 50.0, .adf_signal = 0.0, .course = 90.0},
        {.tick = 5, .nav1_signal = 1.0, .deviation = 60.0, .adf_signal = 0.0, .course = 90.0},
        {.tick = 6, .nav1_signal = 1.0, .deviation = World, .adf_signal = 0.0, .course = 90.0},
        {.tick = 40, .nav1_signal = 1.0, .deviation = World, .adf_signal = 0.5, .course = 90.0},
    };
    for (const Row& row : rows) {
        RunTo(run, row.tick);
        EXPECT_EQ(vars().Number(Token::Nav1Signal), row.nav1_signal) << row.tick;
        if (std::isnan(row.deviation)) {
            EXPECT_NEAR(vars().Number(Token::Nav1Deviation), 0.0, 3.0) << row.tick;
        } else {
            EXPECT_EQ(vars().Number(Token::Nav1Deviation), row.deviation) << row.tick;
        }
        EXPECT_EQ(vars().Number(Token::AdfSignal), row.adf_signal) << row.tick;
        EXPECT_EQ(vars().Number(Token::Nav1Course), row.course) << row.tick;
        EXPECT_STREQ(vars().Text(Token::Nav2Ident), "BAD") << "held from the start";
        EXPECT_EQ(vars().Text(Token::Nav2Ident), held_text) << "not written again each tick";
    }
    // The world measures against the course the knob left in the store.
    EXPECT_EQ(run.world()->radios.nav1_course, 90.0);
}

// The timeline's world events: a heading, the bug, retuning, a new plan; and the GPS's own legs.
TEST_F(WorldScenarioTest, TheTimelineFliesTheAircraftAndTunesTheRadios) {
    const Scenario s = Parse(std::string(Flight) + R"(
[[events]]
at = 1
heading = 180
[[events]]
at = 39
set = { HeadingBug = 45 }
[[events]]
at = 40
tune = { nav1 = "NOR", nav2 = "", adf = "" }
[[events]]
at = 40
fly = "bug"
[[events]]
at = 100
gps = ["WPT"]
)");
    flight::ScenarioRun run(s, host());
    RunTo(run, 18);
    EXPECT_EQ(run.applied(), (std::vector<std::string>{"fly heading 180"}));
    RunTo(run, 39 * 18);
    EXPECT_NEAR(vars().Number(Token::Heading), 180.0, 1e-9) << "a standard-rate turn of 30 s";
    RunTo(run, 40 * 18);
    EXPECT_EQ(run.applied(), (std::vector<std::string>{"tune nav1 NOR", "tune nav2 off",
                                                       "tune adf off", "fly bug"}));
    EXPECT_STREQ(vars().Text(Token::Nav1Ident), "NOR");
    EXPECT_EQ(vars().Number(Token::Nav2Signal), 0.0);
    EXPECT_EQ(vars().Number(Token::AdfSignal), 0.0);
    RunTo(run, 84 * 18);
    EXPECT_NEAR(vars().Number(Token::Heading), 48.0, 0.2) << "135 degrees take 45 s";
    RunTo(run, 85 * 18);
    EXPECT_NEAR(vars().Number(Token::Heading), 45.0, 1e-9);
    RunTo(run, 100 * 18);
    EXPECT_EQ(run.applied(), (std::vector<std::string>{"GPS plan WPT"}));
    EXPECT_STREQ(vars().Text(Token::GpsWaypointIdent), "WPT");
    EXPECT_NEAR(vars().Number(Token::GpsCrossTrack), 0.0, 4.0) << "from where the aircraft was";
}

TEST_F(WorldScenarioTest, TheGpsSequencesItsLegsAndTheLogSaysSo) {
    const Scenario s = Parse(std::string(Flight) + R"(
[[events]]
at = 0
fly = "gps"
[[moments]]
at = 400
)");
    flight::ScenarioRun run(s, host());
    std::string error;
    int64_t sequenced = -1;
    while (run.Step(&error) && sequenced < 0) {
        for (const std::string& note : run.applied()) {
            sequenced = note == "GPS leg to WPT" ? run.tick() : sequenced;
        }
    }
    // Ten nautical miles at two a minute, less a turn radius of 0.64 nm.
    EXPECT_NEAR(static_cast<double>(sequenced) / 18.0, 281.0, 2.0);
    EXPECT_STREQ(vars().Text(Token::GpsWaypointIdent), "WPT");
}

TEST(WorldScenarioReaderTest, BadWorldsAndWorldEventsSayWhereAndWhy) {
    const std::string world = Flight;
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {.text = "world = 3\n", .error = "test.toml:1:9: 'world' is a table: [world]"},
        {.text = "[world]\nmagnetic_variation = 2\n",
         .error = "test.toml:1:1: world: 'aircraft' is missing"},
        {.text = "[world.aircraft]\nlat = 1\n",
         .error = "test.toml:1:1: world.aircraft: 'lon' is missing"},
        {.text = "[world]\n[world.aircraft]\nlat = 95\nlon = 0\n",
         .error = "test.toml:3:7: world.aircraft.lat: must be a number from -90 to 90"},
        {.text = "[world]\n[world.aircraft]\nlat = 0\nlon = 0\n[world.radios]\nadf = \"X\"\n",
         .error = "test.toml:6:7: world.radios.adf: 'X' names no station"},
        {.text = "[[events]]\nat = 1\nfly = \"nav1\"\n",
         .error = "test.toml:3:1: 'fly' acts on a world: the scenario needs a [world] table"},
        {.text = "[[events]]\nat = 1\nuntil = 2\nset = { Heading = 1 }\n",
         .error = "test.toml:3:9: 'until' belongs to ramps, and to sets over a world"},
        {.text = world + "[[events]]\nat = 1\nfly = \"loop\"\n",
         .error = "test.toml:37:7: 'fly' takes one of \"heading\", \"bug\", \"nav1\", \"ils\", "
                  "\"gps\""},
        {.text = world + "[[events]]\nat = 1\nheading = 361\n",
         .error = "test.toml:37:11: 'heading' takes the heading to fly, from 0 to 360"},
        {.text = world + "[[events]]\nat = 1\ntune = { nav3 = \"EAS\" }\n",
         .error = "test.toml:37:10: unknown radio 'nav3'; the radios are nav1, nav2 and adf"},
        {.text = world + "[[events]]\nat = 1\ntune = { nav1 = \"NB\" }\n",
         .error = "test.toml:37:17: tune.nav1: 'NB' is a station of type 'ndb', which a NAV "
                  "receiver cannot receive"},
        {.text = world + "[[events]]\nat = 1\ntune = { adf = 5 }\n",
         .error = "test.toml:37:16: a radio is tuned to a station's identifier, or \"\""},
        {.text = world + "[[events]]\nat = 1\ngps = [\"EAS\", \"XYZ\"]\n",
         .error = "test.toml:37:15: 'XYZ' names no station"},
        {.text = world + "[[events]]\nat = 1\ngps = \"EAS\"\n",
         .error = "test.toml:37:7: 'gps' takes a flight plan: a list of identifiers, such as "
                  "[\"BRK\", \"WPT1\"]"},
        {.text = world + "[[events]]\nat = 2\nuntil = 1\nset = { Nav1Signal = 0 }\n",
         .error = "test.toml:37:9: the value is held until 1 s (tick 18), before it is set at 2 s "
                  "(tick 36)"},
        {.text = world + "[[events]]\nat = 1\nfly = \"gps\"\ntune = { nav1 = \"\" }\n",
         .error = "test.toml:38:1: one event does one thing: 'fly' and 'tune' need two events"},
        {.text = world + "[[events]]\nat = 1\nfly = \"gps\"\nuntil = 3\n",
         .error = "test.toml:38:9: 'until' belongs to ramps, and to sets over a world"},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        ScenarioError error;
        EXPECT_FALSE(flight::ParseScenario(c.text, "test.toml", &scenario, &error)) << c.text;
        EXPECT_EQ(error.ToString(), c.error) << c.text;
    }
}

// A held set with `until` makes the scenario last at least that long.
TEST(WorldScenarioReaderTest, AHoldsEndIsPartOfTheScenario) {
    const Scenario s = Parse(std::string(Flight) +
                             "[[events]]\nat = 1\nuntil = 30\n"
                             "set = { Nav1Signal = 0 }\n");
    EXPECT_EQ(s.duration, 32u * 18);
    ASSERT_EQ(s.actions.size(), 1u);
    EXPECT_TRUE(s.actions[0].hold);
    EXPECT_EQ(s.actions[0].end_tick, 30u * 18);
}

// Every variable the world's readings write, and no other, is one that a set holds over it.
TEST_F(WorldScenarioTest, TheWorldWritesExactlyTheVariablesItClaims) {
    for (const CatalogueEntry& entry : Catalogue) {
        switch (entry.kind) {
            case VariableKind::Numeric:
                vars().SetNumber(entry.token, -12345.0);
                break;
            case VariableKind::Integer:
            case VariableKind::BitSet:
                vars().SetInteger(entry.token, 0xDEAD);
                break;
            case VariableKind::Text:
                vars().SetText(entry.token, "sentinel");
                break;
        }
    }
    world::Apply(world::Readings{}, vars());
    for (const CatalogueEntry& entry : Catalogue) {
        bool changed = false;
        switch (entry.kind) {
            case VariableKind::Numeric:
                changed = vars().Number(entry.token) != -12345.0;
                break;
            case VariableKind::Integer:
            case VariableKind::BitSet:
                changed = vars().Integer(entry.token) != 0xDEAD;
                break;
            case VariableKind::Text:
                changed = std::string(vars().Text(entry.token)) != "sentinel";
                break;
        }
        EXPECT_EQ(changed, world::Writes(entry.token)) << entry.name;
    }
}

// What the gauge shows at one tick of the demo flight, as the renderer would draw it.
struct Shown {
    double seconds;
    int annunciator;  // VOR1 0, LOC1 1, ILS1 2, VOR2 3, LOC2 4, ILS2 5, GPS 6; -1 for none
    int to_from;      // TO 0, FROM 1; -1 when not drawn
    bool cross;
    double deviation;  // NAV1's, in needle units
    double glide_deviation;
    bool glideslope;  // the glideslope scale drawn plain, not flagged
    std::string ident;
    std::vector<std::string> applied;
};

enum Annunciator { Vor1 = 0, Ils1 = 2, Gps = 6 };
enum ToFrom { To = 0, From = 1 };

class DemoFlightTest : public WorldScenarioTest {
  protected:
    int Icon(host::Element element) {
        return host::ElementDrawn(host(), element) ? host::IconImage(host(), element) : -1;
    }

    // The whole flight, tick by tick.
    std::vector<Shown> Fly() {
        const std::string path = std::string(EHSI_SOURCE_DIR) + "/scenarios/demo_flight.toml";
        ScenarioError error;
        EXPECT_TRUE(flight::LoadScenario(path, &scenario_, &error)) << error.ToString();
        host().set_call_log(false);
        flight::ScenarioRun run(scenario_, host());
        std::vector<Shown> shown;
        std::string why;
        while (run.Step(&why)) {
            shown.push_back({.seconds = run.seconds(),
                             .annunciator = Icon(host::Element::SourceAnnunciator),
                             .to_from = Icon(host::Element::ToFromIndicator),
                             .cross = Icon(host::Element::FailureCross) == 0,
                             .deviation = vars().Number(Token::Nav1Deviation),
                             .glide_deviation = vars().Number(Token::Nav1GlideDeviation),
                             .glideslope = Icon(host::Element::GlideslopeScale) == 0,
                             .ident = host().text(host::Element::CdiIdentReadout),
                             .applied = run.applied()});
        }
        final_ = *run.world();
        return shown;
    }

    Scenario scenario_;
    world::World final_;
};

// The key moments of the shipped demo, from what the gauge shows: the departure's lost and
// regained station, the needle centred inbound, TO turning to FROM over the station, the GPS leg
// and its waypoint, the ILS down to the threshold.
TEST_F(DemoFlightTest, TheDemoFlightShowsEachPhase) {
    const std::vector<Shown> shown = Fly();
    ASSERT_EQ(shown.size(), scenario_.duration + 1);
    auto at = [&](double seconds) -> const Shown& {
        return shown[static_cast<size_t>(std::lround(seconds * 18))];
    };
    EXPECT_EQ(at(1).annunciator, Vor1);
    EXPECT_EQ(at(1).to_from, To);
    EXPECT_FALSE(at(1).cross);
    EXPECT_EQ(at(1).ident.substr(0, 3), "LBN");
    // Out of range in the departure turn, and back before the intercept.
    EXPECT_TRUE(at(14).cross);
    EXPECT_EQ(at(14).to_from, -1);
    EXPECT_FALSE(at(36).cross);
    EXPECT_EQ(at(36).ident.substr(0, 3), "LBN");
    for (double t = 80; t <= 115; t += 1) {
        EXPECT_LT(std::fabs(at(t).deviation), 10.0) << "tracking inbound at " << t << " s";
    }
    // Station passage on VOR1: TO turns to FROM once, between 115 and 130 s.
    double passage = 0;
    for (size_t i = 1; i < shown.size(); ++i) {
        if (shown[i - 1].to_from == To && shown[i].to_from == From) {
            EXPECT_EQ(passage, 0.0) << "a second passage at " << shown[i].seconds;
            EXPECT_EQ(shown[i].annunciator, Vor1);
            passage = shown[i].seconds;
        }
    }
    EXPECT_GT(passage, 115.0);
    EXPECT_LT(passage, 130.0);
    EXPECT_EQ(at(131).to_from, From);
    // The GPS moved on to ROKIS as the aircraft reached LBN, and flies the leg from 133 s.
    bool sequenced = false;
    for (const Shown& tick : shown) {
        for (const std::string& note : tick.applied) {
            sequenced = sequenced || (note == "GPS leg to ROKIS" && tick.seconds < passage);
        }
    }
    EXPECT_TRUE(sequenced);
    EXPECT_EQ(at(146).annunciator, Gps);
    EXPECT_EQ(at(146).ident.substr(0, 4), "ROKI");
    // The ILS: annunciator, localizer and glideslope centred on short final.
    EXPECT_EQ(at(200).annunciator, Ils1);
    EXPECT_FALSE(at(200).cross);
    EXPECT_EQ(at(200).ident.substr(0, 4), "IARR");
    EXPECT_TRUE(at(200).glideslope);
    EXPECT_LT(at(200).glide_deviation, -100.0) << "below the glide path before capture";
    for (double t = 260; t <= 330; t += 10) {
        EXPECT_LT(std::fabs(at(t).deviation), 3.0) << t;
        EXPECT_LT(std::fabs(at(t).glide_deviation), 3.0) << t;
        EXPECT_TRUE(at(t).glideslope) << t;
    }
    EXPECT_LT(vars().Number(Token::Nav1DmeDistance), 0.2);
    EXPECT_LT(final_.aircraft.altitude - 30.0, 50.0) << "at the threshold";
}

}  // namespace
}  // namespace ehsi::test
