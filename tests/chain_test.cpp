// The element chain as the host walks it: order, stored values and the heading shared within a pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::Element;

// The header fields one chain element must carry, row by row in chain order.
struct ElementRow {
    Element element;
    ElementKind kind;
    uint32_t artwork;
    int32_t x, y;
    uint32_t flags;
    int32_t reference_x, reference_y;
};

// Chain order, from the background at the bottom to the failure cross on top.
constexpr ElementRow Chain[] = {
    {Element::Background, ElementKind::StaticImage, 0x1000, 0, 0, 0x11, 0, 0},
    {Element::CompassCard, ElementKind::Sprite, 0x1010, 42, 38, 0x87, 165, 164},
    {Element::DeviationBar, ElementKind::Sprite, 0x1040, 36, 37, 0x87, 164, 165},
    {Element::CoursePointer, ElementKind::Needle, 0x1020, 164, 165, 0x87, 61, 115},
    {Element::BearingPointer1, ElementKind::Needle, 0x1050, 164, 165, 0x87, 127, 21},
    {Element::BearingPointer2, ElementKind::Needle, 0x1060, 164, 165, 0x87, 120, 21},
    {Element::HeadingBugMarker, ElementKind::Needle, 0x1030, 164, 165, 0x87, -115, 16},
    {Element::GlideslopeScale, ElementKind::Icon, 0x1070, 288, 108, 0x7, 0, 0},
    {Element::GlideslopePointer, ElementKind::Slider, 0x1080, 285, 165, 0x7, 0, 0},
    {Element::HeadingReadout, ElementKind::String, NoArtwork, 145, 12, 0x6, 0, 0},
    {Element::HeadingBugReadout, ElementKind::String, NoArtwork, 240, 45, 0x6, 0, 0},
    {Element::CourseReadout, ElementKind::String, NoArtwork, 50, 45, 0x6, 0, 0},
    {Element::GroundSpeedReadout, ElementKind::String, NoArtwork, 205, 12, 0x6, 0, 0},
    {Element::CdiDistanceReadout, ElementKind::String, NoArtwork, 40, 30, 0x8006, 0, 0},
    {Element::Bearing1DistanceReadout, ElementKind::String, NoArtwork, 45, 281, 0x8006, 0, 0},
    {Element::Bearing2Label, ElementKind::String, NoArtwork, 240, 266, 0x8006, 0, 0},
    {Element::Bearing1Label, ElementKind::String, NoArtwork, 45, 266, 0x8006, 0, 0},
    {Element::Bearing2Readout, ElementKind::String, NoArtwork, 240, 296, 0x8006, 0, 0},
    {Element::Bearing1Readout, ElementKind::String, NoArtwork, 45, 296, 0x8006, 0, 0},
    {Element::CdiIdentReadout, ElementKind::String, NoArtwork, 47, 12, 0x8006, 0, 0},
    {Element::SourceAnnunciator, ElementKind::Icon, 0x1110, 15, 55, 0x7, 0, 0},
    {Element::LocalizerPointer, ElementKind::Slider, 0x1210, 162, 290, 0x7, 0, 0},
    {Element::ToFromIndicator, ElementKind::Icon, 0x1220, 140, 85, 0x7, 0, 0},
    {Element::FailureCross, ElementKind::Icon, 0x1250, 100, 291, 0x7, 0, 0},
};
// Keeps the table the same length as the host's element count, so an element cannot be added
// without its row.
static_assert(sizeof(Chain) / sizeof(Chain[0]) == host::ElementCount);

using ChainTest = GaugeTest;

// Walks the chain from the gauge's first element by next[0]. Each header is checked against its
// row and must be the same object the host's result record names for that element.
TEST_F(ChainTest, TwentyFourElementsInOneChainWithoutBranches) {
    ASSERT_EQ(host().element_count(), 24u);
    const ElementHeader* element = host().gauge().elements[0];
    for (const ElementRow& row : Chain) {
        SCOPED_TRACE(host::ElementName(row.element));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element, host().result(row.element).element);
        EXPECT_EQ(element->kind, row.kind);
        EXPECT_EQ(element->artwork, row.artwork);
        EXPECT_EQ(element->x, row.x);
        EXPECT_EQ(element->y, row.y);
        EXPECT_EQ(element->flags, row.flags);
        EXPECT_EQ(element->flags2, 0u);
        EXPECT_EQ(element->reserved, 0u);
        EXPECT_EQ(element->reference_x, row.reference_x);
        EXPECT_EQ(element->reference_y, row.reference_y);
        EXPECT_EQ(element->gauge, &host().gauge());
        // No element links back: previous is null along the whole chain.
        EXPECT_EQ(element->previous, nullptr);
        // The failure cross is the last row; its next list must be null.
        if (row.element == Element::FailureCross) {
            EXPECT_EQ(element->next, nullptr);
            // Nulling here makes any row after the failure cross fail the ASSERT_NE above.
            element = nullptr;
        } else {
            ASSERT_NE(element->next, nullptr);
            // A next list of one element and a null terminator means the chain never branches.
            EXPECT_EQ(element->next[1], nullptr) << "a next list holds exactly one element";
            element = element->next[0];
        }
    }
}

// The compass card's failure list is taken as the common one: two records, then an all-zero
// terminator. Every element from index 1 on must point to that same array, not merely an equal
// one, while the background, at index 0, has none.
TEST_F(ChainTest, EveryElementButTheBackgroundNamesTheCommonFailures) {
    const FailureRecord* common = host().result(Element::CompassCard).element->failures;
    ASSERT_NE(common, nullptr);
    const FailureRecord expected[] = {{20, 3, 0}, {21, 3, 0}, {0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(common[i].key, expected[i].key);
        EXPECT_EQ(common[i].action, expected[i].action);
        EXPECT_EQ(common[i].reserved, expected[i].reserved);
    }
    EXPECT_EQ(host().result(Element::Background).element->failures, nullptr);
    // Starts at 1 to skip the background.
    for (size_t i = 1; i < host().element_count(); ++i) {
        EXPECT_EQ(host().result(i).element->failures, common) << host::ElementNames[i];
    }
}

// The box, colours and variables one string element is built with.
struct StringRow {
    Element element;
    int32_t width, height, max_chars;
    uint32_t text, background, highlight;
    Token first, second;
};

// Colours built with ColourRef from red, green and blue components.
constexpr uint32_t White = ColourRef(255, 255, 255), Orange = ColourRef(255, 128, 0),
                   Green = ColourRef(0, 255, 0), Cyan = ColourRef(0, 255, 255),
                   Magenta = ColourRef(255, 0, 255), Grey16 = ColourRef(16, 16, 16);

// The first three readouts have a Grey16 background and no highlight; the rest have no background
// and highlight in their text colour. The ground-speed readout names no variable.
constexpr StringRow Strings[] = {
    {Element::HeadingReadout, 40, 16, 3, White, Grey16, 0, Token::Heading, Token::None},
    {Element::HeadingBugReadout, 45, 20, 3, Orange, Grey16, 0, Token::HeadingBug, Token::None},
    {Element::CourseReadout, 45, 20, 3, Green, Grey16, 0, Token::Nav1Course, Token::None},
    {Element::GroundSpeedReadout, 80, 16, 6, Green, 0, Green, Token::None, Token::None},
    {Element::CdiDistanceReadout, 80, 16, 7, Green, 0, Green, Token::Nav1DmeDistance,
     Token::Nav2DmeDistance},
    {Element::Bearing1DistanceReadout, 80, 16, 7, Cyan, 0, Cyan, Token::Nav1DmeDistance,
     Token::Nav2DmeDistance},
    {Element::Bearing2Label, 40, 16, 4, Magenta, 0, Magenta, Token::Nav1DmeDistance,
     Token::Nav2DmeDistance},
    {Element::Bearing1Label, 40, 16, 4, Cyan, 0, Cyan, Token::Nav1DmeDistance,
     Token::Nav2DmeDistance},
    {Element::Bearing2Readout, 40, 16, 3, Magenta, 0, Magenta, Token::Nav1DmeDistance,
     Token::Nav2DmeDistance},
    {Element::Bearing1Readout, 40, 16, 3, Cyan, 0, Cyan, Token::Nav1RelBearing,
     Token::Nav2RelBearing},
    {Element::CdiIdentReadout, 95, 18, 9, Green, 0, Green, Token::Nav1Ident, Token::Nav2Ident},
};

// Each element's header is reinterpreted as the string layout, so these rows must list only String
// elements. Every string's third variable is TickCount.
TEST_F(ChainTest, StringsCarryTheirBoxesColoursAndFont) {
    for (const StringRow& row : Strings) {
        SCOPED_TRACE(host::ElementName(row.element));
        const auto& s = *reinterpret_cast<const StringElement*>(host().result(row.element).element);
        EXPECT_EQ(s.box_width, row.width);
        EXPECT_EQ(s.box_height, row.height);
        EXPECT_EQ(s.max_chars, row.max_chars);
        EXPECT_EQ(s.text_colour, row.text);
        EXPECT_EQ(s.background_colour, row.background);
        EXPECT_EQ(s.highlight_colour, row.highlight);
        EXPECT_EQ(s.first.token, row.first);
        EXPECT_EQ(s.second.token, row.second);
        EXPECT_EQ(s.third.token, Token::TickCount);
        // All 32 bytes are compared. The array initializer zero-fills past "GLASS GAUGE", so the
        // element's face must be zero-padded too.
        char face[32] = "GLASS GAUGE";
        EXPECT_EQ(std::memcmp(s.font_face, face, sizeof face), 0) << "zero-padded face";
        EXPECT_EQ(s.font_weight, 400);
        EXPECT_EQ(s.charset, 1u);
        EXPECT_EQ(s.text_format, 0x25u);
        EXPECT_NE(s.text, nullptr) << "the host supplies the buffer before the first callback";
    }
}

// Reads each element through the layout of its kind, as above, and checks the variables, scales
// and callbacks that kind carries.
TEST_F(ChainTest, NeedlesSpritesSlidersAndIconsCarryTheirVariablesAndScales) {
    auto needle = [&](Element e) {
        return reinterpret_cast<const NeedleElement*>(host().result(e).element);
    };
    EXPECT_EQ(needle(Element::CoursePointer)->source.token, Token::CoursePointerSource);
    EXPECT_EQ(needle(Element::BearingPointer1)->source.token, Token::Nav2RelBearing);
    EXPECT_EQ(needle(Element::BearingPointer2)->source.token, Token::AdfRelBearing);
    EXPECT_EQ(needle(Element::HeadingBugMarker)->source.token, Token::HeadingBug);

    auto sprite = [&](Element e) {
        return reinterpret_cast<const SpriteElement*>(host().result(e).element);
    };
    const SpriteElement* card = sprite(Element::CompassCard);
    EXPECT_EQ(card->x_variable.token, Token::None);
    EXPECT_EQ(card->x_scale, 0.0);
    EXPECT_EQ(card->rotation_variable.token, Token::Heading);
    EXPECT_EQ(card->rotation_scale, 1.0);
    const SpriteElement* bar = sprite(Element::DeviationBar);
    EXPECT_EQ(bar->x_variable.token, Token::Nav1Deviation);
    // The deviation bar's scales are negative, so it moves and turns opposite to its variables.
    EXPECT_EQ(bar->x_scale, -0.4);
    EXPECT_EQ(bar->rotation_variable.token, Token::CoursePointerSource);
    EXPECT_EQ(bar->rotation_scale, -1.0);
    for (const SpriteElement* s : {card, bar}) {
        EXPECT_EQ(s->y_variable.token, Token::None);
        EXPECT_EQ(s->y_scale, 0.0);
        EXPECT_EQ(s->texture_scale_x, 1.0f);
        EXPECT_EQ(s->texture_scale_y, 1.0f);
        EXPECT_EQ(s->y_callback, nullptr);
    }

    auto slider = [&](Element e) {
        return reinterpret_cast<const SliderElement*>(host().result(e).element);
    };
    const SliderElement* glide = slider(Element::GlideslopePointer);
    EXPECT_EQ(glide->x_variable.token, Token::None);
    EXPECT_EQ(glide->x_scale, 0.0);
    EXPECT_EQ(glide->x_callback, nullptr);
    EXPECT_EQ(glide->y_variable.token, Token::Nav1GlideDeviation);
    EXPECT_EQ(glide->y_scale, 0.6);
    const SliderElement* localizer = slider(Element::LocalizerPointer);
    EXPECT_EQ(localizer->x_variable.token, Token::None);
    EXPECT_EQ(localizer->x_scale, -0.5);
    // The localizer's x callback is set even though its x variable is None.
    EXPECT_NE(localizer->x_callback, nullptr) << "called although it names no variable";
    EXPECT_EQ(localizer->y_variable.token, Token::None);
    EXPECT_EQ(localizer->y_callback, nullptr);

    auto icon = [&](Element e) {
        return reinterpret_cast<const IconElement*>(host().result(e).element);
    };
    // The image counts differ by element: 2, 7, 2 and 1.
    EXPECT_EQ(icon(Element::GlideslopeScale)->image_count, 2u);
    EXPECT_EQ(icon(Element::SourceAnnunciator)->image_count, 7u);
    EXPECT_EQ(icon(Element::ToFromIndicator)->image_count, 2u);
    EXPECT_EQ(icon(Element::ToFromIndicator)->source.token, Token::Nav1ToFrom);
    EXPECT_EQ(icon(Element::FailureCross)->image_count, 1u);
}

// The compass card looks the heading up once per pass; every later callback reads what it fetched
// in the same pass.
TEST_F(ChainTest, LaterCallbacksReadTheHeadingTheCompassCardFetched) {
    // Both expectations fit bug + 0.5 - 90 - heading: here 30 + 0.5 - 90 - 0 = -59.5, and later 30
    // + 0.5 - 90 - 10 = -69.5.
    Set(Token::HeadingBug, 30.0);
    Pass();
    EXPECT_EQ(Value(Element::HeadingBugMarker), 30.5 - 90.0) << "never set: heading 0";

    Set(Token::Heading, 10.0);
    // Cleared so the call log holds only the second pass.
    host().ClearCalls();
    Pass();
    EXPECT_EQ(Value(Element::CompassCard, host::AxisRotation), 10.0);
    EXPECT_EQ(Value(Element::HeadingBugMarker), -69.5);
    size_t heading_lookups = 0;
    // Adds 1 for each lookup of the heading, since the bool converts to 0 or 1.
    for (const host::ServiceCall& call : host().calls()) {
        heading_lookups +=
            call.service == host::Service::LookupVariable && call.token == Token::Heading;
    }
    EXPECT_EQ(heading_lookups, 1u);
    // Index 0 is some other call; the heading lookup must come right after it.
    EXPECT_EQ(host().calls()[1].token, Token::Heading) << "the first lookup of the pass";
}

}  // namespace
}  // namespace ehsi::test
