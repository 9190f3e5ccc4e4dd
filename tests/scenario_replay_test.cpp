// Scenario traces: every shipped scenario recorded through the native module survives its text
// form and shows what its committed expectations say, second by second; and a replay that sees
// other results names the scenario, tick, element and both values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "design/design.h"
#include "flight/scenario.h"
#include "tests/cases/replay.h"
#include "tests/cases/trace.h"
#include "tests/cases/trace_reader.h"
#include "tests/support/native_case_host.h"
#include "tests/support/scenario_trace.h"

namespace ehsi::test {
namespace {

namespace fs = std::filesystem;
using cases::Format;

// Loads one shipped file and records it through the module at EHSI_MODULE_PATH. The trace is named
// by the file's stem, so "heading_sweep.toml" becomes "heading_sweep", the name that leads its
// expectation lines and replay messages. A load or record failure is only an EXPECT, so the trace
// comes back anyway, possibly empty.
cases::ScenarioTrace Record(const fs::path& file) {
    flight::Scenario scenario;
    flight::ScenarioError scenario_error;
    EXPECT_TRUE(flight::LoadScenario(file.string(), &scenario, &scenario_error))
        << scenario_error.ToString();
    cases::ScenarioTrace trace;
    std::string error;
    EXPECT_TRUE(RecordScenario(EHSI_MODULE_PATH, scenario, file.stem().string(), &trace, &error))
        << error;
    return trace;
}

// Replays every scenario of a trace into one shared report, so counts and shown differences add up
// across scenarios. If the module cannot be loaded, the loop stops and the report holds only the
// scenarios before it.
cases::ReplayReport Replay(const cases::Trace& trace) {
    cases::ReplayReport report;
    for (const cases::ScenarioTrace& scenario : trace.scenarios) {
        std::string error;
        // Each scenario gets a freshly loaded module, so nothing one replay leaves in the module
        // reaches the next scenario.
        const std::unique_ptr<host::Host> loaded = host::Host::Load(EHSI_MODULE_PATH, &error);
        EXPECT_TRUE(loaded) << error;
        if (!loaded) {
            break;
        }
        NativeHost native(*loaded);
        // "replayed" labels the replay's side of each difference; the trace's own values are
        // labelled native, as the doctorings' expected texts show.
        cases::ReplayScenario(scenario, trace.element_count, native, "replayed", &report);
    }
    return report;
}

// Sorted because directory_iterator gives no fixed order; the expectation lines follow this order
// and are compared position by position against the committed file.
std::vector<fs::path> ShippedScenarios() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(EHSI_SOURCE_DIR) / "scenarios")) {
        if (entry.path().extension() == ".toml") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What the module showed in each second of a shipped scenario, as a digest of that second's
// passes in the trace's text form: a line "scenario second digest". The committed lines in
// tests/cases/scenario_expectations.txt are what a reviewed module showed; any change to what the
// gauge shows in any pass of a shipped scenario changes its second's line.
uint64_t Digest(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : text) {
        // Xor first, then multiply, for each byte. The multiplication wraps modulo 2^64 on
        // uint64_t, which the hash depends on.
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
    }
    return hash;
}

// Cuts each scenario's passes into runs of one second's worth and writes each run as a trace of
// its own with a single scenario. That text is digested into a line "name second digest". Because
// the written trace carries the element count and the scenario name, both are part of every
// digest.
std::vector<std::string> ExpectationLines(const cases::Trace& trace) {
    std::vector<std::string> lines;
    constexpr size_t PassesASecond = static_cast<size_t>(design::TicksPerSecond);
    for (const cases::ScenarioTrace& scenario : trace.scenarios) {
        // Example: at 18 passes a second, 40 passes give seconds 0, 1 and 2, holding 18, 18 and 4
        // passes.
        for (size_t first = 0; first < scenario.passes.size(); first += PassesASecond) {
            // The last second of a scenario may be short; min keeps it inside the passes.
            const size_t end = std::min(first + PassesASecond, scenario.passes.size());
            cases::Trace second{.element_count = trace.element_count,
                                .scenarios = {{.name = scenario.name, .passes = {}}}};
            second.scenarios[0].passes.assign(scenario.passes.begin() + first,
                                              scenario.passes.begin() + end);
            lines.push_back(
                Format("%s %zu %016llx", scenario.name.c_str(), first / PassesASecond,
                       static_cast<unsigned long long>(Digest(cases::WriteTrace(second)))));
        }
    }
    return lines;
}

// Read on every run, and truncated and rewritten only when EHSI_UPDATE_EXPECTATIONS is set.
const fs::path ExpectationsFile =
    fs::path(EHSI_SOURCE_DIR) / "tests" / "cases" / "scenario_expectations.txt";

// Every shipped scenario, recorded through the module under test, survives the trace's text form
// and shows, second by second, what the committed expectations say. `./ehsi expectations`
// rewrites them from the module as built (a run that rewrites them fails, so that it cannot pass
// unseen); the first differing second of each scenario is named.
TEST(ScenarioReplayTest, ShippedScenariosShowWhatTheCommittedExpectationsSay) {
    // Scenarios go into one trace in sorted file order; clicks and keys are counted over all of
    // them.
    cases::Trace recorded;
    size_t clicks = 0;
    size_t keys = 0;
    for (const fs::path& file : ShippedScenarios()) {
        recorded.scenarios.push_back(Record(file));
        for (const cases::TracePass& pass : recorded.scenarios.back().passes) {
            clicks += pass.clicks.size();
            keys += pass.keys.size();
            // Overwritten on every pass, so the trace ends with the element count of the last pass
            // recorded.
            recorded.element_count = pass.elements.size();
        }
    }
    // Fewer than six shipped files, including an empty folder, stops the test here.
    ASSERT_GE(recorded.scenarios.size(), 6u);
    EXPECT_GT(clicks, 0u);  // the handlers are recorded too
    EXPECT_GT(keys, 0u);

    // Written, read back and written again: the two texts must match byte for byte. The lines
    // below are built from the trace as read, so they cover only what the text form carries.
    const std::string text = cases::WriteTrace(recorded);
    cases::Trace read;
    std::string error;
    ASSERT_TRUE(cases::ReadTrace(text, &read, &error)) << error;
    EXPECT_EQ(cases::WriteTrace(read), text);

    const std::vector<std::string> lines = ExpectationLines(read);
    // Any value, even an empty one, switches to writing, because only the variable's presence is
    // tested.
    if (std::getenv("EHSI_UPDATE_EXPECTATIONS")) {
        // Binary mode writes plain "\n" endings; trunc drops the old lines, so a shorter list
        // leaves nothing behind.
        std::ofstream out(ExpectationsFile, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) {
            out << line << "\n";
        }
        ADD_FAILURE() << "wrote " << ExpectationsFile << " (" << lines.size()
                      << " seconds); review and commit it, and run the test again";
        return;
    }
    std::ifstream in(ExpectationsFile, std::ios::binary);
    ASSERT_TRUE(in) << "no " << ExpectationsFile << " (./ehsi expectations writes it)";
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) {
        expected.push_back(line);
    }
    std::set<std::string> named;  // one difference shown a scenario
    // Lines are compared by position over the longer list, and a missing line counts as
    // "(nothing)". A second added in the middle shifts every later line, but only the first
    // difference per scenario is reported.
    for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        const std::string got = i < lines.size() ? lines[i] : "(nothing)";
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        // When the recorded list is the shorter one, got is "(nothing)", which has no space. The
        // whole string then serves as the scenario key, so all trailing missing lines are reported
        // once.
        const std::string scenario = got.substr(0, got.find(' '));
        if (got != want && named.insert(scenario).second) {
            ADD_FAILURE() << "the module shows other results than expected: " << got
                          << " where the expectation is " << want
                          << " (ehsi_scenario_trace shows the passes of that second)";
        }
    }
}

// The first element of a pass with a value on an axis.
std::pair<size_t, size_t> ValuedAxis(const cases::TracePass& pass) {
    // Elements are scanned in chain order, each through axes 0 to TraceAxes - 1. With no valued
    // axis anywhere it returns {0, 0}, and the doctorings still edit element 0, axis 0.
    for (size_t i = 0; i < pass.elements.size(); ++i) {
        for (size_t axis = 0; axis < cases::TraceAxes; ++axis) {
            if (pass.elements[i].has_value[axis]) {
                return {i, axis};
            }
        }
    }
    return {0, 0};
}

// One result changed in one pass of a recorded trace: the replay finds exactly that difference.
struct Doctoring {
    const char* name;
    // Changes the pass and returns the difference the replay must report, tick prefix aside.
    std::function<std::string(cases::TracePass&)> change;
};

// Each entry edits the trace, which the replay treats as what the native module showed. The replay
// produces the unedited value, so each message pairs the edit as native with the original as
// replayed.
const Doctoring Doctorings[] = {
    {.name = "a value one bit off",
     .change =
         [](cases::TracePass& pass) {
             const auto [index, axis] = ValuedAxis(pass);
             double& value = pass.elements[index].value[axis];
             // The next double above the value: the smallest possible difference. %.17g prints
             // enough digits to tell any two doubles apart.
             const double native = std::nextafter(value, INFINITY);
             const std::string want = Format("%s axis %zu: native %.17g, replayed %.17g",
                                             host::ElementNames[index], axis, native, value);
             value = native;
             return want;
         }},
    {.name = "an axis without a value",
     .change =
         [](cases::TracePass& pass) {
             const auto [index, axis] = ValuedAxis(pass);
             // Only the flag is cleared; the stored value stays and is printed as the replayed
             // side.
             pass.elements[index].has_value[axis] = false;
             return Format("%s axis %zu: native no value, replayed %.17g",
                           host::ElementNames[index], axis, pass.elements[index].value[axis]);
         }},
    {.name = "the hidden bit",
     .change =
         [](cases::TracePass& pass) {
             cases::TraceElement& cross =
                 pass.elements[static_cast<size_t>(host::Element::FailureCross)];
             // After the flip, cross.hidden is the trace's claim, and the replay shows the
             // opposite.
             cross.hidden = !cross.hidden;
             return Format("FailureCross: native %s, replayed %s",
                           cross.hidden ? "hidden" : "shown", cross.hidden ? "shown" : "hidden");
         }},
    {.name = "a text",
     .change =
         [](cases::TracePass& pass) {
             std::string& text =
                 pass.elements[static_cast<size_t>(host::Element::HeadingReadout)].text;
             // The original text is kept before the "X" prefix, because it is what the replay will
             // produce.
             const std::string replayed = text;
             text = "X" + text;
             return Format("HeadingReadout: native text \"%s\", replayed \"%s\"", text.c_str(),
                           replayed.c_str());
         }},
    {.name = "a key event",
     .change =
         [](cases::TracePass& pass) {
             // Added to a pass that has no key events (asserted before the change), so the replay
             // sends none and reports an empty list.
             pass.keys.push_back({0x10157, 0});
             return std::string("key events: native [0x10157=0], replayed []");
         }},
};

// heading_sweep is recorded once. Each doctoring builds its own trace that copies it, so an edit
// never carries into the next doctoring.
TEST(ScenarioReplayTest, ADifferentResultNamesTheScenarioTickElementAndBothValues) {
    const cases::ScenarioTrace heading_sweep =
        Record(fs::path(EHSI_SOURCE_DIR) / "scenarios" / "heading_sweep.toml");
    // More than 40 passes, so that passes 36 and 37 both exist.
    ASSERT_GT(heading_sweep.passes.size(), 40u);
    for (const Doctoring& doctoring : Doctorings) {
        SCOPED_TRACE(doctoring.name);
        cases::Trace trace{.element_count = heading_sweep.passes[0].elements.size(),
                           .scenarios = {heading_sweep}};
        cases::TracePass& pass = trace.scenarios[0].passes[36];
        ASSERT_TRUE(pass.keys.empty());
        // change edits the pass and must run before the replay; its message gets the scenario,
        // tick and seconds prefix here.
        const std::string want = "heading_sweep tick 36 (2.00 s): " + doctoring.change(pass);
        const cases::ReplayReport report = Replay(trace);
        // The replay goes through every pass, even after a difference.
        EXPECT_EQ(report.passes, heading_sweep.passes.size());
        EXPECT_EQ(report.differing_passes, 1u);
        ASSERT_EQ(report.shown.size(), 1u);
        EXPECT_EQ(report.shown[0], want);

        // The same difference again later is counted but not shown twice.
        doctoring.change(trace.scenarios[0].passes[37]);
        const cases::ReplayReport again = Replay(trace);
        EXPECT_EQ(again.differing_passes, 2u);
        EXPECT_EQ(again.differences, 2u);
        EXPECT_EQ(again.shown, report.shown);
    }
}

// A trace of texts that the text form must carry byte for byte: none, empty, spaces, the escape
// character itself, bytes outside ASCII.
TEST(ScenarioReplayTest, TextsSurviveTheTextForm) {
    // Covers the empty text, a space, percent signs, an equals sign, bytes above 0x7F with a tab,
    // and "%41", which looks like an escape and must come back unchanged.
    const char* const texts[] = {"", "A B", "100%", "=", "\xC3\xA9\t-", "%41"};
    // Only two elements; the scenario name contains a space and the escape character.
    cases::Trace trace{.element_count = 2, .scenarios = {{.name = "odd name %", .passes = {}}}};
    constexpr size_t Ident = 11;  // Nav1Ident in the catalogue
    static_assert(Catalogue[Ident].token == Token::Nav1Ident);
    // Runs one pass past the texts. That last pass sets no variable or text, to check that a
    // missing text stays missing after reading.
    for (size_t i = 0; i <= std::size(texts); ++i) {
        cases::TracePass& pass = trace.scenarios[0].passes.emplace_back();
        pass.tick = i;
        pass.elements.resize(2);
        if (i < std::size(texts)) {
            pass.variables[Ident] = {
                .number = 0.0, .integer = 0, .has_text = true, .text = texts[i]};
            pass.elements[1].text = texts[i];
        }
    }
    const std::string text = cases::WriteTrace(trace);
    cases::Trace read;
    std::string error;
    ASSERT_TRUE(cases::ReadTrace(text, &read, &error)) << error;
    ASSERT_EQ(read.scenarios.size(), 1u);
    EXPECT_EQ(read.scenarios[0].name, "odd name %");
    ASSERT_EQ(read.scenarios[0].passes.size(), std::size(texts) + 1);
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_TRUE(read.scenarios[0].passes[i].variables[Ident].has_text);
        EXPECT_EQ(read.scenarios[0].passes[i].variables[Ident].text, texts[i]);
        EXPECT_EQ(read.scenarios[0].passes[i].elements[1].text, texts[i]);
    }
    // The extra pass set nothing, so has_text must still be false after reading.
    EXPECT_FALSE(read.scenarios[0].passes.back().variables[Ident].has_text);
    EXPECT_EQ(cases::WriteTrace(read), text);
}

struct BadTrace {
    const char* text;
    const char* error;
};

// Each text breaks the trace format at one record. Every message names the line where the reader
// noticed: a pass without an update is reported at the next pass's line, or at the pass's own line
// when input ends. An empty line is an unknown record with an empty name.
constexpr BadTrace BadTraces[] = {
    {"", "not a scenario trace: it has no header"},
    {"ehsi-trace 2\n", "line 1: not a scenario trace (expected \"ehsi-trace 1\")"},
    {"ehsi-trace 1\nelements 0\n", "line 2: expected \"elements N\""},
    {"ehsi-trace 1\nelements 2\npass 0\n", "line 3: a pass outside a scenario"},
    {"ehsi-trace 1\nelements 2\nscenario =a\nset 1 n 0000000000000000\n",
     "line 4: a set outside a pass before its update"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nset 2 n 0000000000000000\n",
     "line 5: token 2 is not in the variable catalogue"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nset 47 n 0000000000000000\n",
     "line 5: Nav1Ident is of kind 't', not 'n'"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nset 1 n 00000000000000\n",
     "line 5: bad value for TickCount"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nset 47 t =%4\n",
     "line 5: bad value for Nav1Ident"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nkey 1 2\n",
     "line 5: a key event outside a pass after its update"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nupdate\nout 2 0 - - - =\n",
     "line 6: element 2 is past the chain of 2"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nupdate\nout 1 2 - - - =\n",
     "line 6: expected \"out INDEX HIDDEN V0 V1 V2 TEXT\""},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\nupdate\nclick 1 0 0 1\n",
     "line 6: a click outside a pass before its update"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\npass 1\n",
     "line 5: the pass at tick 0 has no update"},
    {"ehsi-trace 1\nelements 2\nscenario =a\npass 0\n", "line 4: the pass at tick 0 has no update"},
    {"ehsi-trace 1\nelements 2\nscenario =a\n\n", "line 4: unknown record \"\""},
};

TEST(ScenarioReplayTest, AMalformedTraceSaysWhichLineAndWhy) {
    for (const BadTrace& bad : BadTraces) {
        cases::Trace trace;
        std::string error;
        // The whole message is compared, so a change in wording or line numbering fails here.
        EXPECT_FALSE(cases::ReadTrace(bad.text, &trace, &error)) << bad.text;
        EXPECT_EQ(error, bad.error) << bad.text;
    }
}

}  // namespace
}  // namespace ehsi::test
