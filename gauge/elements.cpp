// The gauge's 24 display elements in chain order, as the host reads them byte for byte.
//
// Every record is writable data: the host fills the fields marked host in panel/elements.h and refreshes
// the value fields of each element's own variables before it calls the element's callbacks, and
// callbacks set and clear HiddenBit in the drawing flags. Fields not written here are zero.
#include "gauge/gauge.h"

#include "nav/nav.h"
#include "readouts/readouts.h"

namespace ehsi {

// Host failures 20 and 21 act on every element but the background.
constexpr FailureRecord CommonFailureList[] = {
    {.key = 20, .action = FailureAction, .reserved = 0},
    {.key = 21, .action = FailureAction, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// What the four needles share: they turn about the centre of the face, with the common failures and
// the drawing flags of a turning picture. Each row lists its picture, its pivot in the picture,
// its own variable and its callback.
struct NeedleRow {
    ElementHeader* const* next;
    uint32_t artwork;
    int32_t reference_x;
    int32_t reference_y;
    Token source;
    ValueCallback callback;
};

constexpr NeedleElement Needle(const NeedleRow& row) {
    return {
        .header =
            {
                .kind = ElementKind::Needle,
                .artwork = row.artwork,
                .x = 164,
                .y = 165,
                .reference_x = row.reference_x,
                .reference_y = row.reference_y,
                .gauge = &EhsiGauge,
                .next = row.next,
                .failures = CommonFailureList,
                .flags = DrawPicture | DrawTransparent | DrawSmooth | DrawTurns,
            },
        .source = {.token = row.source},
        .callback = row.callback,
    };
}

// What the eleven readouts share: no artwork, no pivot, the common failures, the tick as their
// third variable (it paces their rebuilds), the font and the centred one-line text. Each row below
// lists only what differs.
struct ReadoutRow {
    ElementHeader* const* next;
    int32_t x;
    int32_t y;
    int32_t box_width;
    int32_t box_height;
    uint32_t flags;
    Token first;
    Token second;
    uint32_t text_colour;
    uint32_t background_colour;
    uint32_t highlight_colour;
    int32_t max_chars;
    ValueCallback callback;
};

constexpr StringElement Readout(const ReadoutRow& row) {
    return {
        .header =
            {
                .kind = ElementKind::String,
                .artwork = NoArtwork,
                .x = row.x,
                .y = row.y,
                .reference_x = 0,
                .reference_y = 0,
                .gauge = &EhsiGauge,
                .next = row.next,
                .failures = CommonFailureList,
                .flags = row.flags,
            },
        .first = {.token = row.first},
        .second = {.token = row.second},
        .third = {.token = Token::TickCount},
        .box_width = row.box_width,
        .box_height = row.box_height,
        .text_colour = row.text_colour,
        .background_colour = row.background_colour,
        .highlight_colour = row.highlight_colour,
        .font_face = "GLASS GAUGE",
        .font_weight = 400,
        .charset = 1,
        .text_format = TextCentred,
        .max_chars = row.max_chars,
        .callback = row.callback,
    };
}

// Each next list holds exactly one element, so the 24 elements form a single chain.
constexpr ElementHeader* const BackgroundNext[] = {&CompassCard.header, nullptr};

constinit StaticImageElement Background = {
    .header =
        {
            .kind = ElementKind::StaticImage,
            .artwork = 0x1000,
            .x = 0,
            .y = 0,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = BackgroundNext,
            .failures = nullptr,
            .flags = DrawPicture | DrawStatic,
        },
};

constexpr ElementHeader* const CompassCardNext[] = {&DeviationBar.header, nullptr};

constinit SpriteElement CompassCard = {
    .header =
        {
            .kind = ElementKind::Sprite,
            .artwork = 0x1010,
            .x = 42,
            .y = 38,
            .reference_x = 165,
            .reference_y = 164,
            .gauge = &EhsiGauge,
            .next = CompassCardNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth | DrawTurns,
        },
    .x_variable = {.token = Token::None},
    .x_scale = 0.0,
    .y_variable = {.token = Token::None},
    .y_scale = 0.0,
    .rotation_variable = {.token = Token::Heading},
    .rotation_scale = 1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
    .x_callback = nullptr,
    .y_callback = nullptr,
    .rotation_callback = CompassCardAngle,
};

constexpr ElementHeader* const DeviationBarNext[] = {&CoursePointer.header, nullptr};

constinit SpriteElement DeviationBar = {
    .header =
        {
            .kind = ElementKind::Sprite,
            .artwork = 0x1040,
            .x = 36,
            .y = 37,
            .reference_x = 164,
            .reference_y = 165,
            .gauge = &EhsiGauge,
            .next = DeviationBarNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth | DrawTurns,
        },
    .x_variable = {.token = Token::Nav1Deviation},
    .x_scale = -0.4,
    .y_variable = {.token = Token::None},
    .y_scale = 0.0,
    .rotation_variable = {.token = Token::CoursePointerSource},
    .rotation_scale = -1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
    .x_callback = DeviationBarOffset,
    .y_callback = nullptr,
    .rotation_callback = DeviationBarAngle,
};

constexpr ElementHeader* const CoursePointerNext[] = {&BearingPointer1.header, nullptr};

constinit NeedleElement CoursePointer = Needle({
    .next = CoursePointerNext,
    .artwork = 0x1020,
    .reference_x = 61,
    .reference_y = 115,
    .source = Token::CoursePointerSource,
    .callback = CoursePointerAngle,
});

constexpr ElementHeader* const BearingPointer1Next[] = {&BearingPointer2.header, nullptr};

constinit NeedleElement BearingPointer1 = Needle({
    .next = BearingPointer1Next,
    .artwork = 0x1050,
    .reference_x = 127,
    .reference_y = 21,
    .source = Token::Nav2RelBearing,
    .callback = BearingPointer1Angle,
});

constexpr ElementHeader* const BearingPointer2Next[] = {&HeadingBugMarker.header, nullptr};

constinit NeedleElement BearingPointer2 = Needle({
    .next = BearingPointer2Next,
    .artwork = 0x1060,
    .reference_x = 120,
    .reference_y = 21,
    .source = Token::AdfRelBearing,
    .callback = BearingPointer2Angle,
});

constexpr ElementHeader* const HeadingBugMarkerNext[] = {&GlideslopeScale.header, nullptr};

constinit NeedleElement HeadingBugMarker = Needle({
    .next = HeadingBugMarkerNext,
    .artwork = 0x1030,
    .reference_x = -115,
    .reference_y = 16,
    .source = Token::HeadingBug,
    .callback = HeadingBugAngle,
});

constexpr ElementHeader* const GlideslopeScaleNext[] = {&GlideslopePointer.header, nullptr};

constinit IconElement GlideslopeScale = {
    .header =
        {
            .kind = ElementKind::Icon,
            .artwork = 0x1070,
            .x = 288,
            .y = 108,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = GlideslopeScaleNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth,
        },
    .source = {.token = Token::None},
    .image_count = 2,
    .callback = GlideslopeScaleIcon,
};

constexpr ElementHeader* const GlideslopePointerNext[] = {&HeadingReadout.header, nullptr};

constinit SliderElement GlideslopePointer = {
    .header =
        {
            .kind = ElementKind::Slider,
            .artwork = 0x1080,
            .x = 285,
            .y = 165,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = GlideslopePointerNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth,
        },
    .x_variable = {.token = Token::None},
    .x_scale = 0.0,
    .y_variable = {.token = Token::Nav1GlideDeviation},
    .y_scale = 0.6,
    .x_callback = nullptr,
    .y_callback = GlideslopePointerOffset,
};

constexpr ElementHeader* const HeadingReadoutNext[] = {&HeadingBugReadout.header, nullptr};

constinit StringElement HeadingReadout = Readout({
    .next = HeadingReadoutNext,
    .x = 145,
    .y = 12,
    .box_width = 40,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth,
    .first = Token::Heading,
    .second = Token::None,
    .text_colour = ColourRef(255, 255, 255),
    .background_colour = ColourRef(16, 16, 16),
    .highlight_colour = ColourRef(0, 0, 0),
    .max_chars = 3,
    .callback = readouts::HeadingReadout,
});

constexpr ElementHeader* const HeadingBugReadoutNext[] = {&CourseReadout.header, nullptr};

constinit StringElement HeadingBugReadout = Readout({
    .next = HeadingBugReadoutNext,
    .x = 240,
    .y = 45,
    .box_width = 45,
    .box_height = 20,
    .flags = DrawTransparent | DrawSmooth,
    .first = Token::HeadingBug,
    .second = Token::None,
    .text_colour = ColourRef(255, 128, 0),
    .background_colour = ColourRef(16, 16, 16),
    .highlight_colour = ColourRef(0, 0, 0),
    .max_chars = 3,
    .callback = readouts::HeadingBugReadout,
});

constexpr ElementHeader* const CourseReadoutNext[] = {&GroundSpeedReadout.header, nullptr};

constinit StringElement CourseReadout = Readout({
    .next = CourseReadoutNext,
    .x = 50,
    .y = 45,
    .box_width = 45,
    .box_height = 20,
    .flags = DrawTransparent | DrawSmooth,
    .first = Token::Nav1Course,
    .second = Token::None,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(16, 16, 16),
    .highlight_colour = ColourRef(0, 0, 0),
    .max_chars = 3,
    .callback = readouts::CourseReadout,
});

constexpr ElementHeader* const GroundSpeedReadoutNext[] = {&CdiDistanceReadout.header, nullptr};

constinit StringElement GroundSpeedReadout = Readout({
    .next = GroundSpeedReadoutNext,
    .x = 205,
    .y = 12,
    .box_width = 80,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth,
    .first = Token::None,
    .second = Token::None,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 0),
    .max_chars = 6,
    .callback = readouts::GroundSpeedReadout,
});

constexpr ElementHeader* const CdiDistanceReadoutNext[] = {&Bearing1DistanceReadout.header,
                                                           nullptr};

constinit StringElement CdiDistanceReadout = Readout({
    .next = CdiDistanceReadoutNext,
    .x = 40,
    .y = 30,
    .box_width = 80,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1DmeDistance,
    .second = Token::Nav2DmeDistance,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 0),
    .max_chars = 7,
    .callback = readouts::CdiDistanceReadout,
});

constexpr ElementHeader* const Bearing1DistanceReadoutNext[] = {&Bearing2Label.header, nullptr};

constinit StringElement Bearing1DistanceReadout = Readout({
    .next = Bearing1DistanceReadoutNext,
    .x = 45,
    .y = 281,
    .box_width = 80,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1DmeDistance,
    .second = Token::Nav2DmeDistance,
    .text_colour = ColourRef(0, 255, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 255),
    .max_chars = 7,
    .callback = readouts::Bearing1DistanceReadout,
});

constexpr ElementHeader* const Bearing2LabelNext[] = {&Bearing1Label.header, nullptr};

constinit StringElement Bearing2Label = Readout({
    .next = Bearing2LabelNext,
    .x = 240,
    .y = 266,
    .box_width = 40,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1DmeDistance,
    .second = Token::Nav2DmeDistance,
    .text_colour = ColourRef(255, 0, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(255, 0, 255),
    .max_chars = 4,
    .callback = readouts::Bearing2Label,
});

constexpr ElementHeader* const Bearing1LabelNext[] = {&Bearing2Readout.header, nullptr};

constinit StringElement Bearing1Label = Readout({
    .next = Bearing1LabelNext,
    .x = 45,
    .y = 266,
    .box_width = 40,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1DmeDistance,
    .second = Token::Nav2DmeDistance,
    .text_colour = ColourRef(0, 255, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 255),
    .max_chars = 4,
    .callback = readouts::Bearing1Label,
});

constexpr ElementHeader* const Bearing2ReadoutNext[] = {&Bearing1Readout.header, nullptr};

constinit StringElement Bearing2Readout = Readout({
    .next = Bearing2ReadoutNext,
    .x = 240,
    .y = 296,
    .box_width = 40,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1DmeDistance,
    .second = Token::Nav2DmeDistance,
    .text_colour = ColourRef(255, 0, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(255, 0, 255),
    .max_chars = 3,
    .callback = readouts::Bearing2Readout,
});

constexpr ElementHeader* const Bearing1ReadoutNext[] = {&CdiIdentReadout.header, nullptr};

constinit StringElement Bearing1Readout = Readout({
    .next = Bearing1ReadoutNext,
    .x = 45,
    .y = 296,
    .box_width = 40,
    .box_height = 16,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1RelBearing,
    .second = Token::Nav2RelBearing,
    .text_colour = ColourRef(0, 255, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 255),
    .max_chars = 3,
    .callback = readouts::Bearing1Readout,
});

constexpr ElementHeader* const CdiIdentReadoutNext[] = {&SourceAnnunciator.header, nullptr};

constinit StringElement CdiIdentReadout = Readout({
    .next = CdiIdentReadoutNext,
    .x = 47,
    .y = 12,
    .box_width = 95,
    .box_height = 18,
    .flags = DrawTransparent | DrawSmooth | DrawHighlight,
    .first = Token::Nav1Ident,
    .second = Token::Nav2Ident,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 0),
    .max_chars = 9,
    .callback = readouts::CdiIdentReadout,
});

constexpr ElementHeader* const SourceAnnunciatorNext[] = {&LocalizerPointer.header, nullptr};

constinit IconElement SourceAnnunciator = {
    .header =
        {
            .kind = ElementKind::Icon,
            .artwork = 0x1110,
            .x = 15,
            .y = 55,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = SourceAnnunciatorNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth,
        },
    .source = {.token = Token::None},
    .image_count = 7,
    .callback = SourceAnnunciatorIcon,
};

constexpr ElementHeader* const LocalizerPointerNext[] = {&ToFromIndicator.header, nullptr};

constinit SliderElement LocalizerPointer = {
    .header =
        {
            .kind = ElementKind::Slider,
            .artwork = 0x1210,
            .x = 162,
            .y = 290,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = LocalizerPointerNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth,
        },
    .x_variable = {.token = Token::None},
    .x_scale = -0.5,
    .y_variable = {.token = Token::None},
    .y_scale = 0.0,
    .x_callback = LocalizerPointerOffset,
    .y_callback = nullptr,
};

constexpr ElementHeader* const ToFromIndicatorNext[] = {&FailureCross.header, nullptr};

constinit IconElement ToFromIndicator = {
    .header =
        {
            .kind = ElementKind::Icon,
            .artwork = 0x1220,
            .x = 140,
            .y = 85,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = ToFromIndicatorNext,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth,
        },
    .source = {.token = Token::Nav1ToFrom},
    .image_count = 2,
    .callback = ToFromIcon,
};

constinit IconElement FailureCross = {
    .header =
        {
            .kind = ElementKind::Icon,
            .artwork = 0x1250,
            .x = 100,
            .y = 291,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = nullptr,
            .failures = CommonFailureList,
            .flags = DrawPicture | DrawTransparent | DrawSmooth,
        },
    .source = {.token = Token::None},
    .image_count = 1,
    .callback = FailureCrossIcon,
};

}  // namespace ehsi
