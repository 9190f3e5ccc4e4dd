// Scenario files: the reader's errors with their places, ramps, and runs through the host
// substitute, including every scenario shipped in scenarios/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "flight/scenario.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

namespace fs = std::filesystem;
using flight::Action;
using flight::ActionKind;
using flight::Scenario;
using flight::ScenarioError;
using host::Element;

// Reads with the file name "test.toml", which later shows up in CheckFailures messages. A refusal
// is only recorded as a failure, and the scenario is returned as it stands.
Scenario Parse(const std::string& text) {
    Scenario scenario;
    ScenarioError error;
    EXPECT_TRUE(flight::ParseScenario(text, "test.toml", &scenario, &error)) << error.ToString();
    return scenario;
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

TEST(ScenarioReaderTest, BadFilesSayWhereAndWhy) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        int column;
        const char* says;
    };
    // Lines and columns are 1-based. Example: "Heading = " is ten characters, so a missing value
    // is reported at column 11. For nested arrays, "x = " takes four columns, so column 37 is the
    // 33rd '[', the first one past the limit of 32. An empty says, as in the syntax error, matches
    // any message.
    const Case cases[] = {
        {"syntax error", "title = \"x\"\n[initial]\nHeading = \n", 3, 11, ""},
        {"unknown variable", "[initial]\nHeading = 1\nHeadng = 2\n", 3, 1,
         "unknown variable 'Headng'"},
        {"number as text", "[initial]\nHeading = \"north\"\n", 2, 11, "bad value"},
        {"negative bit set", "[initial]\nNav1Code = -1\n", 2, 12, "bad value"},
        {"text as number", "[initial]\nNav1Ident = 5\n", 2, 13, "takes a text"},
        {"boolean", "[initial]\nHeading = true\n", 2, 11, "bad value"},
        {"unknown control", "[[events]]\nat = 1\nclick = \"MENU\"\n", 3, 9,
         "unknown control 'MENU'"},
        {"bad button", "[[events]]\nat = 1\nclick = \"NAV\"\nbutton = \"middle\"\n", 4, 10,
         "\"left\" or \"right\""},
        {"point off the gauge", "[[events]]\nat = 1\nclick = [325, 10]\n", 3, 9,
         "outside the gauge"},
        {"time going backwards",
         "[[events]]\nat = 5\nset = { Heading = 1 }\n[[events]]\nat = 2\nset = { Heading = 2 }\n",
         5, 6, "time goes backwards"},
        {"ticks going backwards",
         "[[events]]\ntick = 90\nfail = 20\n[[events]]\ntick = 89\nrepair = 20\n", 5, 8,
         "time goes backwards"},
        {"negative time", "[[events]]\nat = -1\nfail = 20\n", 2, 6, "seconds from 0"},
        {"seconds and ticks", "[[events]]\nat = 1\ntick = 18\nfail = 20\n", 3, 8, "not both"},
        {"no time", "[[events]]\nfail = 20\n", 1, 1, "missing 'at'"},
        {"nothing to do", "[[events]]\nat = 1\nnote = \"x\"\n", 1, 1, "needs one of"},
        {"two things at once", "[[events]]\nat = 1\nfail = 20\nrepair = 21\n", 4, 1,
         "one event does one thing"},
        {"unknown event key", "[[events]]\nat = 1\nfail = 20\nwhen = 3\n", 4, 1,
         "unknown key 'when'"},
        {"unknown top key", "titel = \"x\"\n", 1, 1, "unknown key 'titel'"},
        {"ramp without end", "[[events]]\nat = 1\nramp = { Heading = 90 }\n", 3, 1,
         "needs 'until'"},
        {"ramp ends first", "[[events]]\nat = 4\nuntil = 3\nramp = { Heading = 90 }\n", 3, 9,
         "before it starts"},
        {"ramp of a bit set", "[[events]]\nat = 1\nuntil = 2\nramp = { Nav1Code = 5 }\n", 4, 10,
         "cannot be ramped"},
        {"ramp of three", "[[events]]\nat = 1\nuntil = 2\nramp = { Heading = [1, 2, 3] }\n", 4, 20,
         "[from, to]"},
        {"until on a set", "[[events]]\nat = 1\nuntil = 2\nset = { Heading = 1 }\n", 3, 9,
         "belongs to ramps"},
        {"failure zero", "[[events]]\nat = 1\nfail = 0\n", 3, 8, "host failure number"},
        {"note not a text", "[[events]]\nat = 1\nfail = 20\nnote = 5\n", 4, 8,
         "'note' takes a text"},
        // A wrapped ramp says its variables are directions: a deviation is none, and a bearing in
        // radians turns through 2π, not 360.
        {"wrapped deviation",
         "[[events]]\nat = 1\nuntil = 2\nramp = { Heading = 90, Nav1Deviation = 5 }\nwrap = 360\n",
         4, 24, "Nav1Deviation is not a direction (needle units)"},
        {"radians wrapped at 360",
         "[[events]]\nat = 1\nuntil = 2\nramp = { GpsWaypointBearing = 1 }\nwrap = 360\n", 4, 10,
         "GpsWaypointBearing turns through 6.283185307179586 (radians), not wrap = 360"},
        {"wrap of nothing", "[[events]]\nat = 1\nuntil = 2\nramp = { Heading = 1 }\nwrap = 0\n", 5,
         8, "'wrap' takes the full turn"},
        {"event after the end", "duration = 2\n[[events]]\nat = 3\nfail = 20\n", 2, 1,
         "after the end of the scenario"},
        // Checked before the TOML library reads the file, which would recurse once a level.
        {"deeply dotted key", "a" + Repeat(".a", 40) + " = 1\n", 1, 66, "nest deeper than 32"},
        {"deeply nested arrays", "x = " + Repeat("[", 40) + "\n", 1, 37, "nest deeper than 32"},
        {"deep in a table header", "[" + Repeat("a.", 40) + "a]\n", 1, 65, "nest deeper than 32"},
        // The most clicks an event may repeat is taken (below); one more is not.
        {"too many repeats", "[[events]]\nat = 1\nclick = \"HDG\"\nrepeat = 1001\n", 4, 10,
         "'repeat' takes a number of clicks from 1 to 1000"},
        {"no repeats", "[[events]]\nat = 1\nclick = \"HDG\"\nrepeat = 0\n", 4, 10,
         "from 1 to 1000"},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        // A title set beforehand must survive a refusal, which shows the reader writes nothing
        // into the scenario unless the whole file reads.
        scenario.title = "untouched";
        ScenarioError error;
        EXPECT_FALSE(flight::ParseScenario(c.text, "bad.toml", &scenario, &error)) << c.name;
        EXPECT_EQ(error.file, "bad.toml") << c.name;
        EXPECT_EQ(error.place.line, c.line) << c.name << ": " << error.ToString();
        EXPECT_EQ(error.place.column, c.column) << c.name << ": " << error.ToString();
        EXPECT_NE(error.message.find(c.says), std::string::npos)
            << c.name << ": " << error.ToString();
        EXPECT_EQ(scenario.title, "untouched") << c.name << ": a bad file leaves nothing";
        // ToString gives "file:line:column: message".
        EXPECT_TRUE(error.ToString().starts_with("bad.toml:" + std::to_string(c.line) + ":" +
                                                 std::to_string(c.column) + ": "))
            << error.ToString();
    }
}

TEST(ScenarioReaderTest, ReadsTimesInSecondsOrTicksAndKeepsFileOrder) {
    // at = 0.5 becomes tick 9 and at = 1.5 becomes tick 27, so the reader counts 18 ticks a
    // second. A set of two variables becomes two actions, and a fail list of two becomes two
    // actions, which gives seven actions. Events at the same tick stay in file order, while
    // moments come out sorted by tick.
    const Scenario s = Parse(R"(
title = "t"
start_tick = 500
[initial]
Nav1Code = 0xC0
Nav1Ident = "IBRN"
Heading = 10
[[events]]
at = 0.5
set = { Heading = 20.25, Nav1Ident = "SPR" }
[[events]]
tick = 9
until = 2
ramp = { Heading = [20, 40] }
wrap = 360
[[events]]
at = 1
click = "NAV"
[[events]]
at = 1
click = [300, 280]
button = "right"
[[events]]
at = 1.5
fail = [20, 21]
[[moments]]
at = 1.0
caption = "later"
[[moments]]
tick = 3
caption = "early"
)");
    EXPECT_EQ(s.start_tick, 500.0);
    ASSERT_EQ(s.initial.size(), 3u);
    // Kept as text as well as typed; a hex literal is stored in decimal.
    EXPECT_EQ(s.initial[0].value, "192");
    EXPECT_EQ(s.initial[1].value, "IBRN");
    ASSERT_EQ(s.actions.size(), 7u);
    EXPECT_EQ(s.actions[0].tick, 9u);
    EXPECT_EQ(s.actions[0].value, "20.25");
    EXPECT_EQ(s.actions[2].kind, ActionKind::Ramp);
    EXPECT_EQ(s.actions[2].tick, 9u);
    EXPECT_EQ(s.actions[2].end_tick, 36u);
    EXPECT_EQ(s.actions[2].wrap, 360.0);
    EXPECT_EQ(s.actions[3].control, host::Control::Nav);
    // A click on a point has no control; its place is in x and y.
    EXPECT_FALSE(s.actions[4].control);
    EXPECT_EQ(s.actions[4].x, 300);
    EXPECT_EQ(s.actions[4].button, host::MouseButton::Right);
    EXPECT_EQ(s.actions[5].failure, 20u);
    EXPECT_EQ(s.actions[6].failure, 21u);
    EXPECT_EQ(s.actions[6].tick, 27u);
    ASSERT_EQ(s.moments.size(), 2u);
    EXPECT_EQ(s.moments[0].caption, "early");
    // Without a duration the scenario runs two seconds past its last event.
    EXPECT_EQ(s.duration, 36u + 36u);
}

// A scenario may inject what no simulator sends, under the same rule as the bench page: NaN and the
// infinities, integers beyond their meaning, long texts.
TEST(ScenarioReaderTest, TakesAnyValueAKindCanHold) {
    // NaN, -inf, an integer past any meaning of its variable, and a 100-character text are all
    // stored as read.
    const Scenario s = Parse(
        "[initial]\nHeading = nan\nNav1Course = -inf\nNav1ToFrom = 7\n"
        "Nav1Ident = \"" +
        std::string(100, 'L') + "\"\n");
    ASSERT_EQ(s.initial.size(), 4u);
    EXPECT_TRUE(std::isnan(std::get<double>(s.initial[0].typed)));
    EXPECT_EQ(std::get<double>(s.initial[1].typed), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.initial[2].typed, host::TypedValue(uint32_t{7}));
    EXPECT_EQ(std::get<std::string>(s.initial[3].typed).size(), 100u);
}

// Values are typed when the file is read: a value the variable cannot take is refused at its place,
// and one it can is stored as the variable's kind.
TEST(ScenarioReaderTest, ValuesAreTypedWhenTheFileIsRead) {
    struct Refused {
        const char* name;
        const char* text;
        int line;
        int column;
        const char* says;
    };
    const Refused refused[] = {
        {"a zero byte in a text", "[initial]\nNav1Ident = \"A\\u0000B\"\n", 2, 13, "zero byte"},
        {"fraction for an integer", "[initial]\nNav1ToFrom = 1.5\n", 2, 14, "32-bit unsigned"},
        {"too large for a bit set", "[initial]\nNav1Code = 0x100000000\n", 2, 12,
         "32-bit unsigned"},
        {"text for a bit set", "[initial]\nNav1Code = \"LOC\"\n", 2, 12, "'LOC'"},
        {"list for a text", "[initial]\nNav1Ident = [\"A\"]\n", 2, 13, "takes a text"},
        {"no failure in the list", "[[events]]\nat = 1\nfail = []\n", 3, 8, "list of them"},
        {"repeat on a set", "[[events]]\nat = 1\nset = { Heading = 1 }\nrepeat = 3\n", 4, 10,
         "belongs to clicks"},
    };
    for (const Refused& r : refused) {
        Scenario scenario;
        ScenarioError error;
        EXPECT_FALSE(flight::ParseScenario(r.text, "bad.toml", &scenario, &error)) << r.name;
        EXPECT_EQ(error.place.line, r.line) << r.name << ": " << error.ToString();
        EXPECT_EQ(error.place.column, r.column) << r.name << ": " << error.ToString();
        EXPECT_NE(error.message.find(r.says), std::string::npos)
            << r.name << ": " << error.ToString();
    }

    // A text that holds a number ("0xC0", "61.5") is taken into the variable's kind, and 2.0 is
    // accepted for an integer because it has no fraction.
    const Scenario s = Parse(R"(
[initial]
Nav1Code = "0xC0"
Nav1ToFrom = 2.0
Heading = 7
[[events]]
at = 1
set = { Nav1Ident = "ISEA", GpsGroundSpeed = "61.5" }
[[events]]
at = 1
until = 2
ramp = { Nav1Course = [10, 20] }
)");
    ASSERT_EQ(s.initial.size(), 3u);
    EXPECT_EQ(s.initial[0].token, Token::Nav1Code);
    EXPECT_EQ(s.initial[0].typed, host::TypedValue(uint32_t{0xC0}));
    EXPECT_EQ(s.initial[1].typed, host::TypedValue(uint32_t{2}));
    EXPECT_EQ(s.initial[2].typed, host::TypedValue(7.0));
    // A set of two variables and one ramp make three actions.
    ASSERT_EQ(s.actions.size(), 3u);
    EXPECT_EQ(s.actions[0].typed, host::TypedValue(std::string("ISEA")));
    EXPECT_EQ(s.actions[1].token, Token::GpsGroundSpeed);
    EXPECT_EQ(s.actions[1].typed, host::TypedValue(61.5));
    EXPECT_EQ(s.actions[2].token, Token::Nav1Course);
}

// RampValue takes the action, the variable's current value and a tick, and interpolates along a
// straight line. Example: from 100 to 140 over ticks 10 to 30, tick 15 gives 100 + 40 × 5/20 =
// 110. Without a start value, 60 at tick 20 gives 60 + 80 × 10/20 = 100.
TEST(ScenarioReaderTest, RampValueAtItsEndsAndInTheMiddle) {
    Action ramp;
    ramp.kind = ActionKind::Ramp;
    ramp.tick = 10;
    ramp.end_tick = 30;
    ramp.has_from = true;
    ramp.from = 100.0;
    ramp.to = 140.0;
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 10), 100.0);
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 20), 120.0);
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 30), 140.0);
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 15), 110.0);
    // Without a start value it starts from what the variable held.
    ramp.has_from = false;
    EXPECT_EQ(flight::RampValue(ramp, 60.0, 10), 60.0);
    EXPECT_EQ(flight::RampValue(ramp, 60.0, 20), 100.0);
    // Wrapped, a heading sweeps through 360 to 0.
    ramp.has_from = true;
    ramp.from = 340.0;
    ramp.to = 380.0;
    ramp.wrap = 360.0;
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 10), 340.0);
    // 340 + 40 × 9/20 = 358. At tick 20 the value reaches 360, which wraps to 0, and the end value
    // 380 wraps to 20.
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 19), 358.0);
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 20), 0.0);
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 30), 20.0);
    // A ramp of no length is a step.
    ramp.end_tick = ramp.tick;
    ramp.wrap = 0.0;
    // With end equal to start and no wrap, the target comes back as written, 380.
    EXPECT_EQ(flight::RampValue(ramp, 0.0, 10), 380.0);
}

// A wrapped ramp turns a direction the short way round and keeps it within one turn.
TEST(ScenarioReaderTest, AWrappedRampTurnsTheShortWayRound) {
    constexpr double Turn = 2.0 * std::numbers::pi;
    struct Row {
        const char* name;
        double from;
        double to;
        double wrap;
        double at_start;
        double half_way;
        double at_end;
    };
    // Each row's half_way is the value at tick 20, midway between ticks 10 and 30. 0 to 356 is 4
    // back, so it passes 358. Exactly half a turn goes up, clockwise. -1e-14 + 360 rounds to 360.0
    // in double, so the end must come out as 0. In radians, 0.5 is taken as 0.5 + 2π, the midpoint
    // (6 + 6.783…)/2 lies past one turn, and one turn is taken off.
    const Row rows[] = {
        {"0 to 356 goes back through 358", 0.0, 356.0, 360.0, 0.0, 358.0, 356.0},
        {"356 to 0 goes on through 358", 356.0, 0.0, 360.0, 356.0, 358.0, 0.0},
        {"350 to 370 through north", 350.0, 370.0, 360.0, 350.0, 0.0, 10.0},
        {"10 to -10 through north", 10.0, -10.0, 360.0, 10.0, 0.0, 350.0},
        {"values outside a turn come into it", 720.0, 750.0, 360.0, 0.0, 15.0, 30.0},
        {"half a turn apart: clockwise from 0", 0.0, 180.0, 360.0, 0.0, 90.0, 180.0},
        {"half a turn apart: clockwise from 180", 180.0, 0.0, 360.0, 180.0, 270.0, 0.0},
        {"half a turn apart, given as -180", 0.0, -180.0, 360.0, 0.0, 90.0, 180.0},
        {"a hair below north is north", 10.0, -1e-14, 360.0, 10.0, 5.0, 0.0},
        {"radians through north", 6.0, 0.5, Turn, 6.0, (6.0 + 0.5 + Turn) / 2 - Turn, 0.5},
    };
    for (const Row& row : rows) {
        Action ramp;
        ramp.kind = ActionKind::Ramp;
        ramp.tick = 10;
        ramp.end_tick = 30;
        ramp.has_from = true;
        ramp.from = row.from;
        ramp.to = row.to;
        ramp.wrap = row.wrap;
        EXPECT_DOUBLE_EQ(flight::RampValue(ramp, 0.0, 10), row.at_start) << row.name;
        EXPECT_NEAR(flight::RampValue(ramp, 0.0, 20), row.half_way, 1e-9) << row.name;
        EXPECT_DOUBLE_EQ(flight::RampValue(ramp, 0.0, 30), row.at_end) << row.name;
        // Every tick of the ramp, not only the three checked, must lie in [0, wrap).
        for (uint64_t tick = 10; tick <= 30; ++tick) {
            const double value = flight::RampValue(ramp, 0.0, tick);
            EXPECT_TRUE(value >= 0.0 && value < row.wrap) << row.name << " at " << tick;
        }
    }
}

// Which variables are directions comes from the catalogue's units; a wrapped ramp takes those
// alone, each at its own full turn, and leaves every other variable to ramps without a wrap.
TEST(ScenarioReaderTest, OnlyDirectionsWrap) {
    // These eight, in degrees, take wrap = 360. GpsWaypointBearing is tried with 6.283185 as its
    // turn, and every other numeric variable must be refused.
    const std::set<std::string> degrees = {
        "Heading",        "HeadingBug",     "Nav1Course",    "Nav2Course",
        "Nav1RelBearing", "Nav2RelBearing", "AdfRelBearing", "GpsWaypointBearingDeg",
    };
    for (const CatalogueEntry& entry : Catalogue) {
        // Only numeric variables are tried; ramps of other kinds are refused elsewhere.
        if (entry.kind != VariableKind::Numeric) {
            continue;
        }
        const std::string name = entry.name;
        const bool radians = name == "GpsWaypointBearing";
        const std::string text = "[[events]]\nat = 1\nuntil = 2\nramp = { " + name +
                                 " = [1, 2] }\nwrap = " + (radians ? "6.283185" : "360") + "\n";
        Scenario scenario;
        ScenarioError error;
        const bool read = flight::ParseScenario(text, "wrap.toml", &scenario, &error);
        EXPECT_EQ(read, degrees.contains(name) || radians) << name << ": " << error.ToString();
        if (read) {
            // The file says 6.283185, but the stored wrap is exactly 2π: the variable's own full
            // turn, not the digits written.
            EXPECT_EQ(scenario.actions[0].wrap, radians ? 2.0 * std::numbers::pi : 360.0) << name;
        } else {
            EXPECT_NE(error.message.find(name + " is not a direction"), std::string::npos)
                << error.ToString();
        }
    }
}

// A note goes with its event's tick: the run hands it out in the step of that tick and keeps the
// latest one.
TEST(ScenarioReaderTest, NotesKeepTheirEventsTicks) {
    const Scenario s = Parse(R"(
[[events]]
at = 1
click = "CRS"
repeat = 3
note = "course down three"
[[events]]
tick = 20
fail = 20
[[events]]
tick = 20
repair = 20
note = "and back"
)");
    ASSERT_EQ(s.notes.size(), 2u);
    // at = 1 becomes tick 18. A note keeps its event's first tick, however many clicks are
    // repeated after it. The fail at tick 20 has no note, so there are two notes.
    EXPECT_EQ(s.notes[0].tick, 18u);
    EXPECT_EQ(s.notes[0].text, "course down three");
    EXPECT_EQ(s.notes[1].tick, 20u);
}

// Uses the gauge fixture's host substitute, which provides host(), vars() and Value for the
// element readings.
class ScenarioRunTest : public GaugeTest {};

TEST_F(ScenarioRunTest, StepsApplyTheTimelineBeforeEachPass) {
    const Scenario s = Parse(R"(
start_tick = 1000
[initial]
Heading = 10
Nav1Signal = 1
Nav1Code = 0x80
Nav2Code = 0x80
[[events]]
tick = 2
set = { Heading = 30 }
[[events]]
tick = 4
until_tick = 8
ramp = { Nav1Deviation = [0, 100] }
[[events]]
tick = 5
click = "NAV"
[[events]]
tick = 6
fail = 20
[[events]]
tick = 7
until_tick = 9
ramp = { Heading = 90 }
[[events]]
tick = 9
repair = 20
)");
    // Building the run applies the initial values already, and tick() is -1 until the first Step.
    flight::ScenarioRun run(s, host());
    EXPECT_EQ(vars().Number(Token::Heading), 10.0) << "initial values before the first step";
    EXPECT_EQ(run.tick(), -1);
    std::string error;
    std::vector<double> heading, deviation;
    std::vector<bool> failed;
    std::vector<uint32_t> annunciator;
    // Each Step advances one tick and runs one pass, so index i of every vector is tick i; the
    // host's tick is the scenario's start_tick plus the run's tick.
    while (run.Step(&error)) {
        EXPECT_EQ(host().tick(), 1000.0 + run.tick());
        heading.push_back(Value(Element::CompassCard, host::AxisRotation));
        deviation.push_back(vars().Number(Token::Nav1Deviation));
        failed.push_back(run.failures().contains(20));
        annunciator.push_back(static_cast<uint32_t>(Value(Element::SourceAnnunciator)));
    }
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(run.finished());
    // The run ends with its tick at the duration, so the vectors hold ticks 0 to duration.
    EXPECT_EQ(run.tick(), static_cast<int64_t>(s.duration));
    // The pass of a tick already shows what happened at that tick.
    EXPECT_EQ(heading[1], 10.0);
    EXPECT_EQ(heading[2], 30.0);
    EXPECT_EQ(deviation[3], 0.0);
    EXPECT_EQ(deviation[4], 0.0);
    // The deviation ramp runs from tick 4 to tick 8, 0 to 100: at tick 6, 0 + 100 × 2/4 = 50.
    EXPECT_EQ(deviation[6], 50.0);
    EXPECT_EQ(deviation[8], 100.0);
    EXPECT_EQ(deviation[9], 100.0);
    // A ramp without a start value starts from the value it finds.
    EXPECT_EQ(heading[7], 30.0);
    // The heading ramp starts at tick 7 from the 30 set at tick 2 and reaches 90 at tick 9: at
    // tick 8, 30 + 60 × 1/2 = 60.
    EXPECT_EQ(heading[8], 60.0);
    EXPECT_EQ(heading[9], 90.0);
    EXPECT_EQ(annunciator[4], 1u) << "LOC1";
    EXPECT_EQ(annunciator[5], 4u) << "LOC2 after the NAV click";
    EXPECT_FALSE(failed[5]);
    EXPECT_TRUE(failed[6]);
    EXPECT_TRUE(failed[8]);
    // The repair at tick 9 is already applied in the pass of tick 9.
    EXPECT_FALSE(failed[9]);
}

// Repeated clicks that run past a later event do not hold it up: the run takes every action at
// its own tick, and the most repeats the reader allows are all clicked.
TEST_F(ScenarioRunTest, RepeatedClicksRunningPastALaterEventDoNotDelayIt) {
    // 1000 clicks, one each tick from tick 0, run to tick 999, well past the set at tick 36.
    const Scenario s = Parse(R"(
[initial]
Heading = 10
HeadingBug = 0
[[events]]
at = 0
click = "HDG"
repeat = 1000
every_ticks = 1
[[events]]
at = 2
set = { Heading = 30 }
)");
    flight::ScenarioRun run(s, host());
    std::string error;
    std::vector<double> heading;
    while (run.Step(&error)) {
        heading.push_back(vars().Number(Token::Heading));
    }
    EXPECT_TRUE(error.empty()) << error;
    // The last click at tick 999 pushes the duration beyond 1000 ticks.
    ASSERT_GT(heading.size(), 1000u);
    EXPECT_EQ(heading[35], 10.0);
    EXPECT_EQ(heading[36], 30.0) << "the set at 2 s comes at tick 36";
    // Each HDG click sends one key event, so 1000 clicks give 1000 events.
    EXPECT_EQ(host().key_events().size(), 1000u);
}

TEST_F(ScenarioRunTest, KnobClicksSendKeyEventsThatMoveTheHostsVariables) {
    const Scenario s = Parse(R"(
[initial]
HeadingBug = 100
Nav1Course = 50
[[events]]
at = 0
click = "HDG"
button = "right"
[[events]]
at = 0
click = "CRS"
[[events]]
at = 0
click = [150, 20]
)");
    // All three actions fall at tick 0, so one Step applies them all.
    flight::ScenarioRun run(s, host());
    std::string error;
    ASSERT_TRUE(run.Step(&error)) << error;
    EXPECT_EQ(host().key_events().size(), 2u);
    // A right click on HDG raised the bug by one, and a left click on CRS lowered the course by
    // one. The point click sent nothing, so there are two key events.
    EXPECT_EQ(vars().Number(Token::HeadingBug), 101.0);
    EXPECT_EQ(vars().Number(Token::Nav1Course), 49.0);
    ASSERT_EQ(run.applied().size(), 3u);
    // applied() lists every action, including a click that no area took.
    EXPECT_EQ(run.applied()[2], "click 150,20 left (no area takes it)");
}

// The run applies what the reader stored, by token: it never looks at the names or texts again.
TEST_F(ScenarioRunTest, TheRunTakesTokensAndValuesAsReadNotNames) {
    Scenario s = Parse(R"(
[initial]
Nav1Code = 0x80
[[events]]
tick = 1
set = { Nav1Ident = "IKVA", Heading = 33.5 }
[[events]]
tick = 2
until_tick = 4
ramp = { Nav1Deviation = [0, 40] }
)");
    // The names and value texts are overwritten after reading; only the tokens and typed values
    // stay right.
    for (Action& action : s.initial) {
        action.variable = "renamed";
        action.value = "not a value";
    }
    for (Action& action : s.actions) {
        action.variable = "renamed";
        action.value = "not a value";
    }
    flight::ScenarioRun run(s, host());
    EXPECT_EQ(vars().Integer(Token::Nav1Code), 0x80u);
    std::string error;
    // Four steps are ticks 0 to 3. The ramp runs from tick 2 to tick 4, 0 to 40, so tick 3 gives
    // 20.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(run.Step(&error)) << error;
    }
    EXPECT_STREQ(vars().Text(Token::Nav1Ident), "IKVA");
    EXPECT_EQ(vars().Number(Token::Heading), 33.5);
    EXPECT_EQ(vars().Number(Token::Nav1Deviation), 20.0);
}

TEST_F(ScenarioRunTest, NotesComeOutAtTheirTicks) {
    const Scenario s = Parse(R"(
[[events]]
tick = 2
set = { Heading = 30 }
note = "first"
[[events]]
tick = 4
set = { Heading = 40 }
[[events]]
tick = 4
set = { Heading = 50 }
note = "second"
)");
    flight::ScenarioRun run(s, host());
    std::string error;
    std::vector<std::vector<std::string>> notes;
    std::vector<std::string> latest;
    // notes() holds only the notes of the current step, while latest_note() keeps the last one
    // handed out until a newer one comes.
    while (run.Step(&error)) {
        notes.push_back(run.notes());
        latest.push_back(run.latest_note() ? run.latest_note()->text : "");
    }
    using Notes = std::vector<std::string>;
    EXPECT_EQ(notes[1], Notes{});
    EXPECT_EQ(notes[2], Notes{"first"});
    EXPECT_EQ(notes[3], Notes{});
    EXPECT_EQ(notes[4], Notes{"second"});
    EXPECT_EQ(latest[1], "");
    EXPECT_EQ(latest[3], "first");
    EXPECT_EQ(latest.back(), "second");
}

// A scenario may name only the failures the module's elements react to, the keys the bench page
// offers; the check says where the first other one stands and which keys there are.
TEST_F(ScenarioRunTest, FailuresTheGaugeDoesNotNameAreRefused) {
    struct Row {
        const char* name;
        const char* text;
        int line;
        int column;
        const char* says;
    };
    // Column 13 in "fail = [20, 7]" is the 7: "fail = [" takes eight columns and "20, " four more.
    // A line of 0 marks the row that must pass.
    const Row rows[] = {
        {"unknown failure", "[[events]]\nat = 1\nfail = 99\n", 3, 8, "host failure 99"},
        {"second in a list", "[[events]]\nat = 1\nfail = [20, 7]\n", 3, 13, "host failure 7"},
        {"repair of one", "[[events]]\nat = 1\nrepair = 22\n", 3, 10, "host failure 22"},
        {"the named ones", "[[events]]\nat = 1\nfail = [20, 21]\n[[events]]\nat = 2\nrepair = 21\n",
         0, 0, ""},
    };
    for (const Row& row : rows) {
        // The reader takes any failure number but zero; only CheckFailures compares the numbers
        // with the host's.
        const Scenario s = Parse(row.text);
        ScenarioError error;
        const bool fits = flight::CheckFailures(s, host(), &error);
        EXPECT_EQ(fits, row.line == 0) << row.name << ": " << error.ToString();
        if (!fits) {
            EXPECT_EQ(error.place.line, row.line) << row.name << ": " << error.ToString();
            EXPECT_EQ(error.place.column, row.column) << row.name << ": " << error.ToString();
            EXPECT_TRUE(error.ToString().starts_with("test.toml:")) << error.ToString();
            EXPECT_NE(error.message.find(row.says), std::string::npos) << error.ToString();
            // Every refusal lists the failures the host does name.
            EXPECT_NE(error.message.find("20 or 21"), std::string::npos) << error.ToString();
        }
    }
}

// Every scenario that ships loads, and runs to its end.
TEST_F(ScenarioRunTest, ShippedScenariosLoadAndRun) {
    const fs::path folder = fs::path(EHSI_SOURCE_DIR) / "scenarios";
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".toml") {
            continue;
        }
        ++count;
        Scenario scenario;
        ScenarioError error;
        ASSERT_TRUE(flight::LoadScenario(entry.path().string(), &scenario, &error))
            << error.ToString();
        EXPECT_FALSE(scenario.title.empty()) << entry.path();
        // A fresh fixture for each file, so variables, failures and key events from one scenario
        // do not reach the next.
        TearDown();
        SetUp();
        EXPECT_TRUE(flight::CheckFailures(scenario, host(), &error)) << error.ToString();
        flight::ScenarioRun run(scenario, host());
        std::string why;
        // Step returns false at the end or on an error; why stays empty only when the run ended
        // without one.
        while (run.Step(&why)) {
        }
        EXPECT_TRUE(why.empty()) << entry.path() << ": " << why;
        EXPECT_TRUE(run.finished()) << entry.path();
    }
    EXPECT_GE(count, 6);
}

TEST(ScenarioReaderTest, AMissingFileIsAnError) {
    Scenario scenario;
    ScenarioError error;
    EXPECT_FALSE(flight::LoadScenario("/nonexistent/x.toml", &scenario, &error));
    // A file that cannot be opened gives the path and the system's reason without a line or
    // column, and a folder is refused by name.
    EXPECT_EQ(error.ToString(),
              "/nonexistent/x.toml: cannot open the file (No such file or directory)");
    EXPECT_FALSE(flight::LoadScenario(EHSI_SOURCE_DIR "/scenarios", &scenario, &error));
    EXPECT_EQ(error.ToString(), EHSI_SOURCE_DIR "/scenarios: is a folder, not a file");
}

}  // namespace
}  // namespace ehsi::test
