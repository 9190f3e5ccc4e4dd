// Source annunciator, TO/FROM triangle and failure cross, and what they show before anything is
// set.
#include <gtest/gtest.h>

#include "panel/element_access.h"
#include "tests/nav_fixture.h"

namespace ehsi::test {
namespace {

using host::AxisRotation;
using host::AxisX;
using host::AxisY;
using host::Element;

struct LabelCase {
    const char* name;
    Cdi source;
    uint32_t nav1_code;
    uint32_t nav2_code;
    double picture;  // 0 VOR1, 1 LOC1, 2 ILS1, 3 VOR2, 4 LOC2, 5 ILS2, 6 GPS
};

// ILS before LOC before VOR, from the selected receiver's code only; the other receiver holds a
// code that would give a different label.
constexpr LabelCase LabelCases[] = {
    {.name = "Nav1Ils", .source = Cdi::Nav1, .nav1_code = 0xC0, .nav2_code = 0x00, .picture = 2.0},
    {.name = "Nav1Loc", .source = Cdi::Nav1, .nav1_code = 0x80, .nav2_code = 0xC0, .picture = 1.0},
    {.name = "Nav1Vor", .source = Cdi::Nav1, .nav1_code = 0x00, .nav2_code = 0xC0, .picture = 0.0},
    {.name = "Nav1GlideslopeWithoutLocalizerIsIls",
     .source = Cdi::Nav1,
     .nav1_code = 0x40,
     .nav2_code = 0x80,
     .picture = 2.0},
    {.name = "Nav1OtherBitsAreVor",
     .source = Cdi::Nav1,
     .nav1_code = 0xFFFFFF3F,
     .nav2_code = 0xC0,
     .picture = 0.0},
    {.name = "Nav2Ils", .source = Cdi::Nav2, .nav1_code = 0x00, .nav2_code = 0xC0, .picture = 5.0},
    {.name = "Nav2Loc", .source = Cdi::Nav2, .nav1_code = 0xC0, .nav2_code = 0x80, .picture = 4.0},
    {.name = "Nav2Vor", .source = Cdi::Nav2, .nav1_code = 0xC0, .nav2_code = 0x00, .picture = 3.0},
    {.name = "Nav2GlideslopeWithoutLocalizerIsIls",
     .source = Cdi::Nav2,
     .nav1_code = 0x80,
     .nav2_code = 0x40,
     .picture = 5.0},
    {.name = "GpsWhateverTheReceiversHold",
     .source = Cdi::Gps,
     .nav1_code = 0xC0,
     .nav2_code = 0x80,
     .picture = 6.0},
    {.name = "GpsWithoutStations",
     .source = Cdi::Gps,
     .nav1_code = 0,
     .nav2_code = 0,
     .picture = 6.0},
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}

using SourceLabelTest = NavTableTest<LabelCase>;

TEST_P(SourceLabelTest, IlsBeforeLocBeforeVor) {
    const LabelCase& c = GetParam();
    Select(c.source);
    SetCode(Token::Nav1Code, c.nav1_code);
    SetCode(Token::Nav2Code, c.nav2_code);
    Pass();
    EXPECT_EQ(Value(Element::SourceAnnunciator), c.picture);
}

INSTANTIATE_TEST_SUITE_P(Rows, SourceLabelTest, ::testing::ValuesIn(LabelCases), RowName());

struct ToFromCase {
    const char* name;
    Cdi source;
    uint32_t nav1_to_from;  // 0 none, 1 TO, 2 FROM
    uint32_t nav2_to_from;
    double picture;  // -1 none, 0 TO, 1 FROM
};

constexpr ToFromCase ToFromCases[] = {
    {.name = "Nav1None",
     .source = Cdi::Nav1,
     .nav1_to_from = 0,
     .nav2_to_from = 2,
     .picture = -1.0},
    {.name = "Nav1To", .source = Cdi::Nav1, .nav1_to_from = 1, .nav2_to_from = 2, .picture = 0.0},
    {.name = "Nav1From", .source = Cdi::Nav1, .nav1_to_from = 2, .nav2_to_from = 0, .picture = 1.0},
    {.name = "Nav2None",
     .source = Cdi::Nav2,
     .nav1_to_from = 2,
     .nav2_to_from = 0,
     .picture = -1.0},
    {.name = "Nav2To", .source = Cdi::Nav2, .nav1_to_from = 2, .nav2_to_from = 1, .picture = 0.0},
    {.name = "Nav2From", .source = Cdi::Nav2, .nav1_to_from = 0, .nav2_to_from = 2, .picture = 1.0},
    {.name = "GpsHasNone",
     .source = Cdi::Gps,
     .nav1_to_from = 1,
     .nav2_to_from = 2,
     .picture = -1.0},
    // A state beyond FROM names no picture of the two.
    {.name = "Nav1Three",
     .source = Cdi::Nav1,
     .nav1_to_from = 3,
     .nav2_to_from = 1,
     .picture = -1.0},
    {.name = "Nav2Huge",
     .source = Cdi::Nav2,
     .nav1_to_from = 1,
     .nav2_to_from = 0xFFFFFFFF,
     .picture = -1.0},
};

void PrintTo(const ToFromCase& c, std::ostream* os) {
    *os << c.name;
}

using ToFromTest = NavTableTest<ToFromCase>;

// The element's own variable is NAV1's; with NAV2 selected the callback reads NAV2's.
TEST_P(ToFromTest, TriangleFollowsTheSelectedReceiver) {
    const ToFromCase& c = GetParam();
    Select(c.source);
    SetInt(Token::Nav1ToFrom, c.nav1_to_from);
    SetInt(Token::Nav2ToFrom, c.nav2_to_from);
    Pass();
    EXPECT_EQ(Value(Element::ToFromIndicator), c.picture);
}

INSTANTIATE_TEST_SUITE_P(Rows, ToFromTest, ::testing::ValuesIn(ToFromCases), RowName());

using FailureCrossTest = NavTableTest<Cdi>;

// The cross follows the identifier readout's NoSignalFlag, which stays clear while the selected
// receiver is received and always on GPS. Both receivers are received here, so the cross stays off
// whether or not the readout has rebuilt.
TEST_P(FailureCrossTest, OffWhileTheSourceIsReceived) {
    Set(Token::Nav1Signal, 1.0);
    Set(Token::Nav2Signal, 1.0);
    Select(GetParam());
    Pass();
    EXPECT_EQ(Value(Element::FailureCross), -1.0);
    Pass();
    EXPECT_EQ(Value(Element::FailureCross), -1.0);
}

std::string CdiName(const ::testing::TestParamInfo<Cdi>& info) {
    return CdiNames[static_cast<size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Sources, FailureCrossTest,
                         ::testing::Values(Cdi::Nav1, Cdi::Nav2, Cdi::Gps), CdiName);

struct UnfilledCase {
    const char* name;
    Cdi source;
    double label;
};

constexpr UnfilledCase UnfilledCases[] = {
    {.name = "Nav1", .source = Cdi::Nav1, .label = 0.0},
    {.name = "Nav2", .source = Cdi::Nav2, .label = 3.0},
    {.name = "Gps", .source = Cdi::Gps, .label = 6.0},
};

void PrintTo(const UnfilledCase& c, std::ostream* os) {
    *os << c.name;
}

using UnfilledTest = NavTableTest<UnfilledCase>;

// No variable ever set: every record reads zero, which is a VOR with no TO/FROM, no localizer, no
// glideslope, the bar centred and the needles at their zero-heading angles.
TEST_P(UnfilledTest, RecordsNeverFilledReadAsNoStation) {
    const UnfilledCase& c = GetParam();
    Select(c.source);
    Pass();
    EXPECT_EQ(Value(Element::SourceAnnunciator), c.label);
    EXPECT_EQ(Value(Element::ToFromIndicator), -1.0);
    EXPECT_EQ(Value(Element::GlideslopeScale), -1.0);
    EXPECT_TRUE(Hidden(Element::LocalizerPointer));
    EXPECT_EQ(Value(Element::LocalizerPointer, AxisX), 0.0);
    EXPECT_TRUE(Hidden(Element::GlideslopePointer));
    EXPECT_EQ(Value(Element::GlideslopePointer, AxisY), 0.0);
    EXPECT_EQ(Value(Element::DeviationBar, AxisX), 0.0);
    EXPECT_EQ(Value(Element::CompassCard, AxisRotation), 0.0);
    EXPECT_EQ(Value(Element::CoursePointer), 0.5);
    EXPECT_EQ(Value(Element::HeadingBugMarker), -89.5);
    EXPECT_EQ(Value(Element::BearingPointer1), -90.0);
    EXPECT_EQ(Value(Element::BearingPointer2), -90.0);
    EXPECT_FALSE(Hidden(Element::BearingPointer1));
    EXPECT_FALSE(Hidden(Element::BearingPointer2));
}

INSTANTIATE_TEST_SUITE_P(Rows, UnfilledTest, ::testing::ValuesIn(UnfilledCases), RowName());

// The glideslope flags keep their value while GPS is selected. Nothing in a normal pass shows
// that (the scale rewrites the flag before the annunciator reads it), so the annunciator is called
// on its own right after the switch back to NAV1, as a host may call any callback: it still sees
// the ILS that NAV1 had.
class GlideFlagTest : public NavTest {};

TEST_F(GlideFlagTest, KeptWhileGpsIsSelected) {
    SetCode(Token::Nav1Code, 0xC0);
    Set(Token::Nav1GlideFlag, 1.0);
    Pass();
    ASSERT_EQ(Value(Element::SourceAnnunciator), 2.0);
    PressNav(2);  // NAV2, then GPS
    SetCode(Token::Nav1Code, 0x00);
    Pass();
    PressNav(1);  // back to NAV1, no pass yet
    ElementHeader* annunciator = Result(Element::SourceAnnunciator).element;
    EXPECT_EQ(Callbacks(annunciator)[0](annunciator), 2.0);
}

}  // namespace
}  // namespace ehsi::test
