// When the eleven text readouts rebuild: the tick-paced deadline, the backstep tolerance, and the quiet calls between rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::Element;

constexpr Element AllReadouts[] = {
    Element::HeadingReadout,     Element::HeadingBugReadout,  Element::CourseReadout,
    Element::GroundSpeedReadout, Element::CdiDistanceReadout, Element::Bearing1DistanceReadout,
    Element::Bearing2Label,      Element::Bearing1Label,      Element::Bearing2Readout,
    Element::Bearing1Readout,    Element::CdiIdentReadout,
};

// The readouts with a period of 6 and a tolerance of 9: all but the heading and the identifier.
const std::vector<Element> SixNine = {
    Element::HeadingBugReadout,  Element::CourseReadout,           Element::GroundSpeedReadout,
    Element::CdiDistanceReadout, Element::Bearing1DistanceReadout, Element::Bearing2Label,
    Element::Bearing1Label,      Element::Bearing2Readout,         Element::Bearing1Readout,
};
const std::vector<Element> HeadingOnly = {Element::HeadingReadout};
const std::vector<Element> IdentOnly = {Element::CdiIdentReadout};

// A mark no readout ever writes: while it stays, the readout has not touched its buffer.
constexpr char Untouched[] = "#";

class PacedReadouts : public GaugeTest {
  protected:
    StringElement& String(Element element) { return AsString(host().result(element).element); }
    void Mark(Element element) { strcpy(String(element).text, Untouched); }
    bool Rebuilt(Element element) { return host().text(element) != Untouched; }
};

struct Step {
    double tick;
    bool rebuilds;
    double deadline;
};

struct Scenario {
    const char* name;
    const std::vector<Element>* readouts;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class PacingScenario : public PacedReadouts, public ::testing::WithParamInterface<Scenario> {};

// Each step is one update pass at the step's tick; the readouts' buffers are marked before it.
TEST_P(PacingScenario, RebuildsExactlyWhenDue) {
    for (const Step& step : GetParam().steps) {
        for (Element element : *GetParam().readouts) {
            Mark(element);
        }
        host().SetTick(step.tick);
        Pass();
        for (Element element : *GetParam().readouts) {
            SCOPED_TRACE(std::string(host::ElementName(element)) + " at tick " +
                         std::to_string(step.tick));
            EXPECT_EQ(Rebuilt(element), step.rebuilds);
            EXPECT_EQ(Value(element), step.deadline);
        }
    }
}

const Scenario Scenarios[] = {
    {"rising",
     &SixNine,
     {{1000, true, 1006},
      {1001, false, 1006},
      {1002, false, 1006},
      {1003, false, 1006},
      {1004, false, 1006},
      {1005, false, 1006},
      {1006, true, 1012}}},
    {"rising_identifier",
     &IdentOnly,
     {{1000, true, 1006}, {1005, false, 1006}, {1006, true, 1012}}},
    {"rising_heading",
     &HeadingOnly,
     {{1000, true, 1003}, {1001, false, 1003}, {1002, false, 1003}, {1003, true, 1006}}},
    {"backstep", &SixNine, {{1000, true, 1006}, {997, false, 1006}, {996, true, 1002}}},
    {"backstep_identifier",
     &IdentOnly,
     {{1000, true, 1006}, {996, false, 1006}, {988, false, 1006}, {987, true, 993}}},
    {"backstep_heading", &HeadingOnly, {{1000, true, 1003}, {994, false, 1003}, {993, true, 996}}},
    // A deadline below the tolerance wraps the lower bound: a rebuild on every call, even at one
    // tick, until the deadline passes the tolerance.
    {"wrap", &SixNine, {{2, true, 8}, {2, true, 8}, {2, true, 8}, {3, true, 9}, {3, false, 9}}},
    {"wrap_identifier",
     &IdentOnly,
     {{11, true, 17}, {11, true, 17}, {12, true, 18}, {12, false, 18}}},
    {"wrap_heading", &HeadingOnly, {{5, true, 8}, {5, true, 8}, {6, true, 9}, {6, false, 9}}},
    {"fraction_truncated",
     &SixNine,
     {{1005.9, true, 1011}, {1010.99, false, 1011}, {1011, true, 1017}}},
    // The deadline comes back as the unsigned value it is, wrapping with the tick.
    {"tick_below_zero", &SixNine, {{-1, true, 5}, {-1, true, 5}}},
    // The tick keeps its low 32 bits: readouts go on rebuilding across 2^31 and 2^32.
    {"tick_across_2_31",
     &SixNine,
     {{2147483640.0, true, 2147483646.0},
      {2147483646.0, true, 2147483652.0},
      {2147483651.0, false, 2147483652.0},
      {2147483652.0, true, 2147483658.0}}},
    {"tick_3e9",
     &SixNine,
     {{3e9, true, 3000000006.0}, {3e9 + 5, false, 3000000006.0}, {3e9 + 6, true, 3000000012.0}}},
    {"tick_past_2_32", &SixNine, {{4294967301.0, true, 11}, {4294967307.0, true, 17}}},
    {"tick_beyond_32_bits", &SixNine, {{5e9, true, 705032710.0}, {5e9, false, 705032710.0}}},
    // A tick with no 64-bit integer value counts as 0; deadline 6 lies below the tolerance, so
    // such a readout rebuilds on every call.
    {"tick_nan",
     &SixNine,
     {{std::numeric_limits<double>::quiet_NaN(), true, 6},
      {std::numeric_limits<double>::quiet_NaN(), true, 6}}},
    {"tick_infinite",
     &SixNine,
     {{std::numeric_limits<double>::infinity(), true, 6},
      {-std::numeric_limits<double>::infinity(), true, 6}}},
    {"tick_beyond_64_bits", &SixNine, {{1e20, true, 6}, {-1e20, true, 6}}},
};

INSTANTIATE_TEST_SUITE_P(Readouts, PacingScenario, ::testing::ValuesIn(Scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

struct FirstDeadline {
    Element element;
    double deadline;
};

TEST_F(PacedReadouts, FirstCallOfEveryReadoutRebuildsWhateverTheTick) {
    constexpr FirstDeadline Expected[] = {
        {Element::HeadingReadout, 500003},     {Element::HeadingBugReadout, 500006},
        {Element::CourseReadout, 500006},      {Element::GroundSpeedReadout, 500006},
        {Element::CdiDistanceReadout, 500006}, {Element::Bearing1DistanceReadout, 500006},
        {Element::Bearing2Label, 500006},      {Element::Bearing1Label, 500006},
        {Element::Bearing2Readout, 500006},    {Element::Bearing1Readout, 500006},
        {Element::CdiIdentReadout, 500006},
    };
    for (Element element : AllReadouts) {
        Mark(element);
    }
    host().SetTick(500000);
    Pass();
    for (const FirstDeadline& row : Expected) {
        SCOPED_TRACE(host::ElementName(row.element));
        EXPECT_TRUE(Result(row.element).has_value[0]);
        EXPECT_TRUE(Rebuilt(row.element));
        EXPECT_EQ(Value(row.element), row.deadline);
    }
}

std::vector<uint32_t> LookedUp(const host::Host& host) {
    std::vector<uint32_t> tokens;
    for (const host::ServiceCall& call : host.calls()) {
        if (call.service == host::Service::LookupVariable) {
            tokens.push_back(static_cast<uint32_t>(call.token));
        }
    }
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

// Every readout has a signal and a value to show. The lookups of a rebuilding pass less those of a
// quiet pass are the readouts' own: the quiet pass makes none of them and writes no buffer.
TEST_F(PacedReadouts, BetweenRebuildsNoLookupAndTheBufferStaysAsItWas) {
    Set(Token::Nav1Signal, 1);
    Set(Token::Nav2Signal, 1);
    Set(Token::AdfSignal, 1);
    Set(Token::Nav1RelBearing, 10);
    Set(Token::Nav2RelBearing, 20);
    Set(Token::AdfRelBearing, 30);
    Set(Token::Nav1DmeDistance, 4);
    Set(Token::Nav2DmeDistance, 5);
    Set(Token::GpsGroundSpeed, 60);
    SetText(Token::Nav1Ident, "ABC");

    host().SetTick(1000);
    host().ClearCalls();
    Pass();
    const std::vector<uint32_t> rebuilding = LookedUp(host());

    for (double tick : {1001.0, 1002.0, 1005.0, 998.0}) {
        SCOPED_TRACE(tick);
        for (Element element : AllReadouts) {
            if (element != Element::HeadingReadout) {
                Mark(element);
            }
        }
        Set(Token::Nav1Signal, 0);  // would change the identifier and distance texts
        Set(Token::GpsGroundSpeed, 100);
        host().SetTick(tick);
        host().ClearCalls();
        Pass();
        const std::vector<uint32_t> quiet = LookedUp(host());

        std::vector<uint32_t> readouts;
        std::set_difference(rebuilding.begin(), rebuilding.end(), quiet.begin(), quiet.end(),
                            std::back_inserter(readouts));
        std::vector<uint32_t> expected = {
            static_cast<uint32_t>(Token::Nav1Course),      // course
            static_cast<uint32_t>(Token::GpsGroundSpeed),  // ground speed
            static_cast<uint32_t>(Token::Nav1Signal),      // distance to the deviation source
            static_cast<uint32_t>(Token::Nav2Signal),      // distance of bearing pointer 1
            static_cast<uint32_t>(Token::AdfSignal),       // bearing 2
            static_cast<uint32_t>(Token::AdfRelBearing),
            static_cast<uint32_t>(Token::Nav2Signal),  // bearing 1
            static_cast<uint32_t>(Token::Nav2RelBearing),
            static_cast<uint32_t>(Token::Nav1Signal),  // identifier
            static_cast<uint32_t>(Token::Nav1RelBearing),
        };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(readouts, expected);
        EXPECT_EQ(rebuilding.size() - quiet.size(), expected.size());
        for (Element element : AllReadouts) {
            if (element != Element::HeadingReadout) {
                EXPECT_FALSE(Rebuilt(element)) << host::ElementName(element);
            }
        }
    }
}

// The host supplies the buffer before the first call; should it not have, the readout still keeps
// its pace and writes nowhere.
TEST_F(PacedReadouts, AReadoutWithoutABufferWritesNothing) {
    StringElement& ident = String(Element::CdiIdentReadout);
    char* const buffer = ident.text;
    ident.text = nullptr;
    host().SetTick(1000);
    Pass();
    EXPECT_EQ(Value(Element::CdiIdentReadout), 1006);
    EXPECT_EQ(Value(Element::FailureCross), 0) << "the rebuild still reports no signal";
    ident.text = buffer;
}

}  // namespace
}  // namespace ehsi::test
