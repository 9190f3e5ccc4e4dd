// Seeded mutations of the shipped scenarios fed to the reader: every file either reads or is
// refused with a place in it, and nothing it reads can crash a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flight/scenario.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

std::vector<std::string> ShippedScenarios() {
    std::vector<std::string> texts;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(EHSI_SOURCE_DIR) + "/scenarios")) {
        if (entry.path().extension() == ".toml") {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            texts.push_back(text.str());
        }
    }
    return texts;
}

// One random edit: a byte changed, a span dropped or repeated, a number made strange.
std::string Mutate(std::string text, std::mt19937& rng) {
    static const char* const odd[] = {"nan",  "inf", "-1", "1e309",  "0x",
                                      "\"",   "[[",  "]",  "=",      "99999999999999999999",
                                      "-0.0", "\n",  "#",  "\\u0000"};
    if (text.empty()) {
        return text;
    }
    auto at = [&](size_t size) { return std::uniform_int_distribution<size_t>(0, size - 1)(rng); };
    const size_t where = at(text.size());
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            text[where] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
            break;
        case 1:
            text.erase(where, std::uniform_int_distribution<size_t>(1, 40)(rng));
            break;
        case 2:
            text.insert(where, text.substr(at(text.size()), 30));
            break;
        default:
            text.insert(where, odd[at(std::size(odd))]);
            break;
    }
    return text;
}

using ScenarioFuzzTest = GaugeTest;

TEST_F(ScenarioFuzzTest, MutatedScenariosAreReadOrRefusedWithAPlace) {
    const std::vector<std::string> shipped = ShippedScenarios();
    ASSERT_FALSE(shipped.empty());
    std::mt19937 rng(1212);
    host().set_call_log(false);
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = shipped[round % shipped.size()];
        const int edits = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int i = 0; i < edits; ++i) {
            text = Mutate(std::move(text), rng);
        }
        flight::Scenario scenario;
        flight::ScenarioError error;
        if (!flight::ParseScenario(text, "fuzz.toml", &scenario, &error)) {
            ++refused;
            EXPECT_GE(error.place.line, 1) << error.ToString();
            EXPECT_GE(error.place.column, 1) << error.ToString();
            EXPECT_FALSE(error.message.empty());
            continue;
        }
        ++read;
        // Whatever was read runs: at most a few seconds of it, so the test stays short.
        flight::ScenarioRun run(scenario, host());
        std::string why;
        for (int step = 0; step < 90 && run.Step(&why); ++step) {
        }
    }
    RecordProperty("read", read);
    RecordProperty("refused", refused);
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace ehsi::test
