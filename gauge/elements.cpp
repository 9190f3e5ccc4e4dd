// The gauge's 24 display elements in chain order, as the host reads them byte for byte.
//
// Every record is writable data: the host fills the fields marked host in panel/elements.h and refreshes
// the value fields of each element's own variables before it calls the element's callbacks, and
// callbacks set and clear HiddenBit in the drawing flags. Fields not written here are zero.
#include "gauge/gauge.h"

#include <cstddef>

#include "gauge/guarded.h"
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
// the drawing flags of a turning picture. Each row is the record with only what differs filled in:
// its picture, its pivot in the picture, its next element, its own variable and its callback.
constexpr NeedleElement NeedleRecord(NeedleElement row) {
    // Whatever a row gives for the kind, place, gauge, failures or flags is overwritten from here
    // on, so a needle row sets only the five fields the comment above names.
    row.header.kind = ElementKind::Needle;
    // Every needle is put at 164,165 on the face. A row's reference_x and reference_y pick which
    // pixel of its own picture lands there and is turned about.
    row.header.x = 164;
    row.header.y = 165;
    // The back-pointer to the header in gauge.cpp is a constant address, because EhsiGauge has
    // static storage, so this still evaluates at compile time.
    row.header.gauge = &EhsiGauge;
    // The list ends at the record whose key is 0, so only keys 20 and 21 are listed.
    row.header.failures = CommonFailureList;
    // DrawTurns is what makes the host rotate the picture. The icons and sliders below carry the
    // same flags without it.
    row.header.flags = DrawPicture | DrawTransparent | DrawSmooth | DrawTurns;
    // The row is returned by value and evaluated in constant initialization. Anything this
    // function did that is not constant-evaluable would stop every constinit needle below from
    // compiling.
    return row;
}

// What the eleven readouts share: no artwork, no pivot, the common failures, the tick as their
// third variable (it paces their rebuilds), the font and the centred one-line text. Each row is the
// record with only what differs filled in.
constexpr StringElement ReadoutRecord(StringElement row) {
    // The face copied below is 11 letters and a space-free terminator: sizeof Face is 12, so the
    // loop writes 12 bytes including the NUL. font_face must therefore hold at least 12 chars, and
    // any bytes after stay zero.
    constexpr char Face[] = "GLASS GAUGE";
    row.header.kind = ElementKind::String;
    // Readouts draw text only. None of their rows sets DrawPicture, which matches having no
    // artwork.
    row.header.artwork = NoArtwork;
    row.header.gauge = &EhsiGauge;
    row.header.failures = CommonFailureList;
    // This overwrites any third variable a row might give, so rows name only first and second.
    row.third = {.token = Token::TickCount};
    // The copy is a plain loop because it must run during constant evaluation.
    for (size_t i = 0; i < sizeof Face; ++i) {
        row.font_face[i] = Face[i];
    }
    row.font_weight = 400;
    row.charset = 1;
    // Flags, place, box, colours and length are not touched here. Each readout row must give its
    // own, and the flags differ between rows.
    row.text_format = TextCentred;
    return row;
}

// Each next list holds exactly one element, so the 24 elements form a single chain.
constexpr ElementHeader* const BackgroundNext[] = {&CompassCard.header, nullptr};

// The chain's root: gauge.cpp lists only this element in EhsiElementList, and the host reaches the
// other 23 through the next lists. Its null failure list keeps it out of failures 20 and 21.
// DrawStatic marks it as never changing, and it has no callback.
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

// These lists name elements defined further down. That works because gauge.h declares every
// element extern, and an element's address is a constant before its record is initialized.
constexpr ElementHeader* const CompassCardNext[] = {&DeviationBar.header, nullptr};

// The card turns with Heading at scale 1.0 about its pixel 165,164. The x and y variables are None
// with scale 0, so it never slides. The rotation callback is wrapped in Guarded, so it runs in the
// module's floating-point state.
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
    .rotation_callback = Guarded<&CompassCardAngle>,
};

constexpr ElementHeader* const DeviationBarNext[] = {&CoursePointer.header, nullptr};

// The one sprite that both slides and turns: x follows Nav1Deviation at scale -0.4 through one
// callback, and rotation follows CoursePointerSource at -1.0 through another. The y axis stays
// off.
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
    .x_callback = Guarded<&DeviationBarOffset>,
    .y_callback = nullptr,
    .rotation_callback = Guarded<&DeviationBarAngle>,
};

constexpr ElementHeader* const CoursePointerNext[] = {&BearingPointer1.header, nullptr};

// Only picture, pivot, next, source and callback are given; NeedleRecord supplies kind, place,
// gauge, failures and flags. The source is the same CoursePointerSource token the deviation bar
// turns by, so both read the same value at each refresh.
constinit NeedleElement CoursePointer = NeedleRecord({
    .header =
        {
            .artwork = 0x1020,
            .reference_x = 61,
            .reference_y = 115,
            .next = CoursePointerNext,
        },
    .source = {.token = Token::CoursePointerSource},
    .callback = Guarded<&CoursePointerAngle>,
});

constexpr ElementHeader* const BearingPointer1Next[] = {&BearingPointer2.header, nullptr};

// Turns by Nav2RelBearing. Its pivot 127,21 and the second pointer's 120,21 differ because each is
// a pixel of its own picture.
constinit NeedleElement BearingPointer1 = NeedleRecord({
    .header =
        {
            .artwork = 0x1050,
            .reference_x = 127,
            .reference_y = 21,
            .next = BearingPointer1Next,
        },
    .source = {.token = Token::Nav2RelBearing},
    .callback = Guarded<&BearingPointer1Angle>,
});

constexpr ElementHeader* const BearingPointer2Next[] = {&HeadingBugMarker.header, nullptr};

// The second bearing pointer turns by AdfRelBearing.
constinit NeedleElement BearingPointer2 = NeedleRecord({
    .header =
        {
            .artwork = 0x1060,
            .reference_x = 120,
            .reference_y = 21,
            .next = BearingPointer2Next,
        },
    .source = {.token = Token::AdfRelBearing},
    .callback = Guarded<&BearingPointer2Angle>,
});

constexpr ElementHeader* const HeadingBugMarkerNext[] = {&GlideslopeScale.header, nullptr};

// The pivot's x of -115 lies outside the picture, to its left. Turning about it moves the marker
// on a circle at least 115 pixels from the face centre, rather than spinning it in place.
constinit NeedleElement HeadingBugMarker = NeedleRecord({
    .header =
        {
            .artwork = 0x1030,
            .reference_x = -115,
            .reference_y = 16,
            .next = HeadingBugMarkerNext,
        },
    .source = {.token = Token::HeadingBug},
    .callback = Guarded<&HeadingBugAngle>,
});

constexpr ElementHeader* const GlideslopeScaleNext[] = {&GlideslopePointer.header, nullptr};

// Two images and source None, so the callback alone picks which image shows. It has no DrawTurns,
// so it never rotates.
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
    .callback = Guarded<&GlideslopeScaleIcon>,
};

constexpr ElementHeader* const GlideslopePointerNext[] = {&HeadingReadout.header, nullptr};

// Slides only vertically: y follows Nav1GlideDeviation at scale 0.6 through its callback, while x
// is None with scale 0.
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
    .y_callback = Guarded<&GlideslopePointerOffset>,
};

constexpr ElementHeader* const HeadingReadoutNext[] = {&HeadingBugReadout.header, nullptr};

// Three characters in a 40 by 16 box at the top centre. Like the next three readouts, it lacks
// DrawHighlight, so its highlight colour is given but not in its flags.
constinit StringElement HeadingReadout = ReadoutRecord({
    .header =
        {
            .x = 145,
            .y = 12,
            .next = HeadingReadoutNext,
            .flags = DrawTransparent | DrawSmooth,
        },
    .first = {.token = Token::Heading},
    .box_width = 40,
    .box_height = 16,
    .text_colour = ColourRef(255, 255, 255),
    .background_colour = ColourRef(16, 16, 16),
    .highlight_colour = ColourRef(0, 0, 0),
    .max_chars = 3,
    .callback = Guarded<&readouts::HeadingReadout>,
});

constexpr ElementHeader* const HeadingBugReadoutNext[] = {&CourseReadout.header, nullptr};

// Reads the same HeadingBug token the heading bug marker turns by, in orange (255,128,0).
constinit StringElement HeadingBugReadout = ReadoutRecord({
    .header =
        {
            .x = 240,
            .y = 45,
            .next = HeadingBugReadoutNext,
            .flags = DrawTransparent | DrawSmooth,
        },
    .first = {.token = Token::HeadingBug},
    .box_width = 45,
    .box_height = 20,
    .text_colour = ColourRef(255, 128, 0),
    .background_colour = ColourRef(16, 16, 16),
    .highlight_colour = ColourRef(0, 0, 0),
    .max_chars = 3,
    .callback = Guarded<&readouts::HeadingBugReadout>,
});

constexpr ElementHeader* const CourseReadoutNext[] = {&GroundSpeedReadout.header, nullptr};

// Shows Nav1Course in green in a 45 by 20 box, mirroring the heading bug readout on the left side.
constinit StringElement CourseReadout = ReadoutRecord({
    .header =
        {
            .x = 50,
            .y = 45,
            .next = CourseReadoutNext,
            .flags = DrawTransparent | DrawSmooth,
        },
    .first = {.token = Token::Nav1Course},
    .box_width = 45,
    .box_height = 20,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(16, 16, 16),
    .highlight_colour = ColourRef(0, 0, 0),
    .max_chars = 3,
    .callback = Guarded<&readouts::CourseReadout>,
});

constexpr ElementHeader* const GroundSpeedReadoutNext[] = {&CdiDistanceReadout.header, nullptr};

// Names neither a first nor a second variable; its only variable is the tick ReadoutRecord adds.
// It has up to six characters in an 80 pixel box.
constinit StringElement GroundSpeedReadout = ReadoutRecord({
    .header =
        {
            .x = 205,
            .y = 12,
            .next = GroundSpeedReadoutNext,
            .flags = DrawTransparent | DrawSmooth,
        },
    .box_width = 80,
    .box_height = 16,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 0),
    .max_chars = 6,
    .callback = Guarded<&readouts::GroundSpeedReadout>,
});

constexpr ElementHeader* const CdiDistanceReadoutNext[] = {&Bearing1DistanceReadout.header,
                                                           nullptr};

// The first readout to set DrawHighlight. Its highlight colour equals its text colour, and it
// reads both DME distances, Nav1 first and Nav2 second.
constinit StringElement CdiDistanceReadout = ReadoutRecord({
    .header =
        {
            .x = 40,
            .y = 30,
            .next = CdiDistanceReadoutNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .box_width = 80,
    .box_height = 16,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 0),
    .max_chars = 7,
    .callback = Guarded<&readouts::CdiDistanceReadout>,
});

constexpr ElementHeader* const Bearing1DistanceReadoutNext[] = {&Bearing2Label.header, nullptr};

// Same two distance variables and seven characters as the readout above, in cyan at the bottom
// left.
constinit StringElement Bearing1DistanceReadout = ReadoutRecord({
    .header =
        {
            .x = 45,
            .y = 281,
            .next = Bearing1DistanceReadoutNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .box_width = 80,
    .box_height = 16,
    .text_colour = ColourRef(0, 255, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 255),
    .max_chars = 7,
    .callback = Guarded<&readouts::Bearing1DistanceReadout>,
});

constexpr ElementHeader* const Bearing2LabelNext[] = {&Bearing1Label.header, nullptr};

// The right label column sits at x 240 and the left at x 45. Their boxes (240 to 280 and 45 to 85)
// do not overlap, so Bearing2Label coming before Bearing1Label in the chain changes nothing drawn.
constinit StringElement Bearing2Label = ReadoutRecord({
    .header =
        {
            .x = 240,
            .y = 266,
            .next = Bearing2LabelNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .box_width = 40,
    .box_height = 16,
    .text_colour = ColourRef(255, 0, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(255, 0, 255),
    .max_chars = 4,
    .callback = Guarded<&readouts::Bearing2Label>,
});

constexpr ElementHeader* const Bearing1LabelNext[] = {&Bearing2Readout.header, nullptr};

// Cyan like the other bearing 1 items, which all sit in the left column: label at y 266, distance
// at 281, value at 296.
constinit StringElement Bearing1Label = ReadoutRecord({
    .header =
        {
            .x = 45,
            .y = 266,
            .next = Bearing1LabelNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .box_width = 40,
    .box_height = 16,
    .text_colour = ColourRef(0, 255, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 255),
    .max_chars = 4,
    .callback = Guarded<&readouts::Bearing1Label>,
});

constexpr ElementHeader* const Bearing2ReadoutNext[] = {&Bearing1Readout.header, nullptr};

// Magenta, three characters, under the bearing 2 label at y 296.
constinit StringElement Bearing2Readout = ReadoutRecord({
    .header =
        {
            .x = 240,
            .y = 296,
            .next = Bearing2ReadoutNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .box_width = 40,
    .box_height = 16,
    .text_colour = ColourRef(255, 0, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(255, 0, 255),
    .max_chars = 3,
    .callback = Guarded<&readouts::Bearing2Readout>,
});

constexpr ElementHeader* const Bearing1ReadoutNext[] = {&CdiIdentReadout.header, nullptr};

// The only readout fed by relative bearings, Nav1RelBearing first and Nav2RelBearing second.
constinit StringElement Bearing1Readout = ReadoutRecord({
    .header =
        {
            .x = 45,
            .y = 296,
            .next = Bearing1ReadoutNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1RelBearing},
    .second = {.token = Token::Nav2RelBearing},
    .box_width = 40,
    .box_height = 16,
    .text_colour = ColourRef(0, 255, 255),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 255),
    .max_chars = 3,
    .callback = Guarded<&readouts::Bearing1Readout>,
});

constexpr ElementHeader* const CdiIdentReadoutNext[] = {&SourceAnnunciator.header, nullptr};

// The widest readout: nine characters in a 95 by 18 box at the top left.
constinit StringElement CdiIdentReadout = ReadoutRecord({
    .header =
        {
            .x = 47,
            .y = 12,
            .next = CdiIdentReadoutNext,
            .flags = DrawTransparent | DrawSmooth | DrawHighlight,
        },
    .first = {.token = Token::Nav1Ident},
    .second = {.token = Token::Nav2Ident},
    .box_width = 95,
    .box_height = 18,
    .text_colour = ColourRef(0, 255, 0),
    .background_colour = ColourRef(0, 0, 0),
    .highlight_colour = ColourRef(0, 255, 0),
    .max_chars = 9,
    .callback = Guarded<&readouts::CdiIdentReadout>,
});

constexpr ElementHeader* const SourceAnnunciatorNext[] = {&LocalizerPointer.header, nullptr};

// Seven images and source None, so which image shows is decided by the callback alone.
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
    .callback = Guarded<&SourceAnnunciatorIcon>,
};

constexpr ElementHeader* const LocalizerPointerNext[] = {&ToFromIndicator.header, nullptr};

// A horizontal slider near the bottom edge; y is None with scale 0. Its offset comes through the
// guarded x callback.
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
    .x_callback = Guarded<&LocalizerPointerOffset>,
    .y_callback = nullptr,
};

constexpr ElementHeader* const ToFromIndicatorNext[] = {&FailureCross.header, nullptr};

// Two images, fed by Nav1ToFrom.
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
    .callback = Guarded<&ToFromIcon>,
};

// The end of the chain: next is a null pointer rather than a list. Because chain order is drawing
// order, it is drawn after and over every element it overlaps. It has a single image.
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
    .callback = Guarded<&FailureCrossIcon>,
};

}  // namespace ehsi
