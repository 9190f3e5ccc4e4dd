// The gauge's 24 display elements in chain order, as the host reads them byte for byte; read by the host.
//
// Every record is writable data: the host fills the fields marked host in elements.h and refreshes
// the value fields of each element's own variables before it calls the element's callbacks, and
// callbacks set and clear HiddenBit in the drawing flags. Fields not written here are zero.
#include "layout/elements.h"

#include "module/linkage.h"
#include "nav/nav.h"
#include "readouts/readouts.h"

namespace ehsi {

// Host failures 20 and 21 act on every element but the background.
constexpr FailureRecord CommonFailureList[] = {
    {.key = 20, .action = 3, .reserved = 0},
    {.key = 21, .action = 3, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// Each next list holds exactly one element, so the 24 elements form a single chain.
constexpr ElementHeader* const BackgroundNext[] = {&CompassCard.header, nullptr};

// Head of the chain, and the only element whose failures field is null, so no host failure acts on
// it. It sits at the gauge origin with no reference offset, has no variables or callbacks, and its
// flags value appears on no other element.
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
            .flags = 0x11,
        },
};

constexpr ElementHeader* const CompassCardNext[] = {&DeviationBar.header, nullptr};

// Turns with Heading through CompassCardAngle at a rotation scale of 1.0. Both its x and y
// variables are None with no x or y callback, so it never moves off 42,38. Its texture scales of
// 1.0 on both axes are shared by the deviation bar.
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
            .flags = 0x87,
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

// The deviation bar links to the course pointer, so the bar comes before all four needles in chain
// order.
constexpr ElementHeader* const DeviationBarNext[] = {&CoursePointer.header, nullptr};

// The only element with both a moving variable and a rotation. X follows Nav1Deviation through
// DeviationBarOffset at a scale of -0.4. Rotation reads CoursePointerSource, the same token the
// course pointer's needle takes as its source, at a scale of -1.0 through DeviationBarAngle. Its y
// variable is None and it has no y callback, so it only slides sideways within its own frame.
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
            .flags = 0x87,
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

// The first of four needles placed at the same point, 164,165. Each differs only in artwork,
// reference point, source token and callback. This one takes CoursePointerSource through
// CoursePointerAngle.
constinit NeedleElement CoursePointer = {
    .header =
        {
            .kind = ElementKind::Needle,
            .artwork = 0x1020,
            .x = 164,
            .y = 165,
            .reference_x = 61,
            .reference_y = 115,
            .gauge = &EhsiGauge,
            .next = CoursePointerNext,
            .failures = CommonFailureList,
            .flags = 0x87,
        },
    .source = {.token = Token::CoursePointerSource},
    .callback = CoursePointerAngle,
};

constexpr ElementHeader* const BearingPointer1Next[] = {&BearingPointer2.header, nullptr};

// Its source token is Nav2RelBearing, and CommonFailureList applies to it like every element after
// the background.
constinit NeedleElement BearingPointer1 = {
    .header =
        {
            .kind = ElementKind::Needle,
            .artwork = 0x1050,
            .x = 164,
            .y = 165,
            .reference_x = 127,
            .reference_y = 21,
            .gauge = &EhsiGauge,
            .next = BearingPointer1Next,
            .failures = CommonFailureList,
            .flags = 0x87,
        },
    .source = {.token = Token::Nav2RelBearing},
    .callback = BearingPointer1Angle,
};

constexpr ElementHeader* const BearingPointer2Next[] = {&HeadingBugMarker.header, nullptr};

// Same placement as the other needles, with a reference point seven pixels left of the first
// bearing pointer's (120 against 127, both at 21). Its source is AdfRelBearing through
// BearingPointer2Angle.
constinit NeedleElement BearingPointer2 = {
    .header =
        {
            .kind = ElementKind::Needle,
            .artwork = 0x1060,
            .x = 164,
            .y = 165,
            .reference_x = 120,
            .reference_y = 21,
            .gauge = &EhsiGauge,
            .next = BearingPointer2Next,
            .failures = CommonFailureList,
            .flags = 0x87,
        },
    .source = {.token = Token::AdfRelBearing},
    .callback = BearingPointer2Angle,
};

// The heading bug marker links to the glideslope scale, ending the run of needles.
constexpr ElementHeader* const HeadingBugMarkerNext[] = {&GlideslopeScale.header, nullptr};

// The only reference_x below zero in the chain (-115), so its reference point lies left of the
// artwork's own left edge. It takes HeadingBug through HeadingBugAngle.
constinit NeedleElement HeadingBugMarker = {
    .header =
        {
            .kind = ElementKind::Needle,
            .artwork = 0x1030,
            .x = 164,
            .y = 165,
            .reference_x = -115,
            .reference_y = 16,
            .gauge = &EhsiGauge,
            .next = HeadingBugMarkerNext,
            .failures = CommonFailureList,
            .flags = 0x87,
        },
    .source = {.token = Token::HeadingBug},
    .callback = HeadingBugAngle,
};

// The glideslope scale must stay ahead of SourceAnnunciator in the chain. ReceiverLabel reads the
// glideslope flag that the scale writes in the same pass, so moving the scale after the
// annunciator would make the annunciator use the previous pass's flag.
constexpr ElementHeader* const GlideslopeScaleNext[] = {&GlideslopePointer.header, nullptr};

// Its source is None, so GlideslopeScaleIcon alone picks between its two pictures.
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
            .flags = 0x7,
        },
    .source = {.token = Token::None},
    .image_count = 2,
    .callback = GlideslopeScaleIcon,
};

constexpr ElementHeader* const GlideslopePointerNext[] = {&HeadingReadout.header, nullptr};

// Moves only on y, from Nav1GlideDeviation through GlideslopePointerOffset at a scale of 0.6. Its
// x variable is None with no x callback.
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
            .flags = 0x7,
        },
    .x_variable = {.token = Token::None},
    .x_scale = 0.0,
    .y_variable = {.token = Token::Nav1GlideDeviation},
    .y_scale = 0.6,
    .x_callback = nullptr,
    .y_callback = GlideslopePointerOffset,
};

constexpr ElementHeader* const HeadingReadoutNext[] = {&HeadingBugReadout.header, nullptr};

// The first of the string elements, which have artwork NoArtwork and draw text in their own box.
// Every string element uses the same font face, weight, charset and TextCentred format. Each names
// TickCount as its third variable. This one fits three characters of Heading in a 40 by 16 box,
// white on a dark grey background.
constinit StringElement HeadingReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 145,
            .y = 12,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = HeadingReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x6,
        },
    .first = {.token = Token::Heading},
    .second = {.token = Token::None},
    .third = {.token = Token::TickCount},
    .box_width = 40,
    .box_height = 16,
    .text_colour = Rgb(255, 255, 255),
    .background_colour = Rgb(16, 16, 16),
    .highlight_colour = Rgb(0, 0, 0),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 3,
    .callback = readouts::HeadingReadout,
};

constexpr ElementHeader* const HeadingBugReadoutNext[] = {&CourseReadout.header, nullptr};

// Shares the heading readout's three-character limit and dark grey background but uses a larger 45
// by 20 box. It takes HeadingBug with orange text.
constinit StringElement HeadingBugReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 240,
            .y = 45,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = HeadingBugReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x6,
        },
    .first = {.token = Token::HeadingBug},
    .second = {.token = Token::None},
    .third = {.token = Token::TickCount},
    .box_width = 45,
    .box_height = 20,
    .text_colour = Rgb(255, 128, 0),
    .background_colour = Rgb(16, 16, 16),
    .highlight_colour = Rgb(0, 0, 0),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 3,
    .callback = readouts::HeadingBugReadout,
};

constexpr ElementHeader* const CourseReadoutNext[] = {&GroundSpeedReadout.header, nullptr};

// Matches the heading bug readout's box and limit, and reads Nav1Course in green.
constinit StringElement CourseReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 50,
            .y = 45,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = CourseReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x6,
        },
    .first = {.token = Token::Nav1Course},
    .second = {.token = Token::None},
    .third = {.token = Token::TickCount},
    .box_width = 45,
    .box_height = 20,
    .text_colour = Rgb(0, 255, 0),
    .background_colour = Rgb(16, 16, 16),
    .highlight_colour = Rgb(0, 0, 0),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 3,
    .callback = readouts::CourseReadout,
};

constexpr ElementHeader* const GroundSpeedReadoutNext[] = {&CdiDistanceReadout.header, nullptr};

// Its first and second variables are both None, so readouts::GroundSpeedReadout has only TickCount
// among its own variables. Its text comes from that callback. The six-character limit is the
// widest in the top row.
constinit StringElement GroundSpeedReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 205,
            .y = 12,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = GroundSpeedReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x6,
        },
    .first = {.token = Token::None},
    .second = {.token = Token::None},
    .third = {.token = Token::TickCount},
    .box_width = 80,
    .box_height = 16,
    .text_colour = Rgb(0, 255, 0),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(0, 255, 0),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 6,
    .callback = readouts::GroundSpeedReadout,
};

// From the CDI distance readout onward, every string element carries the 0x8006 flags instead of
// 0x6. The chain from here runs through the lower readouts before reaching the icons.
constexpr ElementHeader* const CdiDistanceReadoutNext[] = {&Bearing1DistanceReadout.header,
                                                           nullptr};

// Reads Nav1DmeDistance and Nav2DmeDistance as its first and second variables. It allows seven
// characters in an 80 by 16 box, green on black. As with every 0x8006 element, its highlight
// colour equals its text colour.
constinit StringElement CdiDistanceReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 40,
            .y = 30,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = CdiDistanceReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .third = {.token = Token::TickCount},
    .box_width = 80,
    .box_height = 16,
    .text_colour = Rgb(0, 255, 0),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(0, 255, 0),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 7,
    .callback = readouts::CdiDistanceReadout,
};

constexpr ElementHeader* const Bearing1DistanceReadoutNext[] = {&Bearing2Label.header, nullptr};

// Same variables, box and seven-character limit as the CDI distance readout, but in cyan at the
// lower left.
constinit StringElement Bearing1DistanceReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 45,
            .y = 281,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = Bearing1DistanceReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .third = {.token = Token::TickCount},
    .box_width = 80,
    .box_height = 16,
    .text_colour = Rgb(0, 255, 255),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(0, 255, 255),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 7,
    .callback = readouts::Bearing1DistanceReadout,
};

// Bearing 2's label comes before bearing 1's label in the chain, and the two readouts below follow
// the same order.
constexpr ElementHeader* const Bearing2LabelNext[] = {&Bearing1Label.header, nullptr};

// A four-character magenta label at 240,266. It has the same two DME distance variables as the
// distance readouts, but its text comes from readouts::Bearing2Label.
constinit StringElement Bearing2Label = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 240,
            .y = 266,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = Bearing2LabelNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .third = {.token = Token::TickCount},
    .box_width = 40,
    .box_height = 16,
    .text_colour = Rgb(255, 0, 255),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(255, 0, 255),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 4,
    .callback = readouts::Bearing2Label,
};

constexpr ElementHeader* const Bearing1LabelNext[] = {&Bearing2Readout.header, nullptr};

// The cyan counterpart of the bearing 2 label, at the left column's x of 45 and the same y of 266.
constinit StringElement Bearing1Label = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 45,
            .y = 266,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = Bearing1LabelNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .third = {.token = Token::TickCount},
    .box_width = 40,
    .box_height = 16,
    .text_colour = Rgb(0, 255, 255),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(0, 255, 255),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 4,
    .callback = readouts::Bearing1Label,
};

constexpr ElementHeader* const Bearing2ReadoutNext[] = {&Bearing1Readout.header, nullptr};

// Thirty pixels below the bearing 2 label, at 240,296. It is held to three characters, one fewer
// than the label above it.
constinit StringElement Bearing2Readout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 240,
            .y = 296,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = Bearing2ReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1DmeDistance},
    .second = {.token = Token::Nav2DmeDistance},
    .third = {.token = Token::TickCount},
    .box_width = 40,
    .box_height = 16,
    .text_colour = Rgb(255, 0, 255),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(255, 0, 255),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 3,
    .callback = readouts::Bearing2Readout,
};

constexpr ElementHeader* const Bearing1ReadoutNext[] = {&CdiIdentReadout.header, nullptr};

// Unlike the other lower readouts, this one names Nav1RelBearing and Nav2RelBearing as its first
// and second variables, with a three-character limit in cyan.
constinit StringElement Bearing1Readout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 45,
            .y = 296,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = Bearing1ReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1RelBearing},
    .second = {.token = Token::Nav2RelBearing},
    .third = {.token = Token::TickCount},
    .box_width = 40,
    .box_height = 16,
    .text_colour = Rgb(0, 255, 255),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(0, 255, 255),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 3,
    .callback = readouts::Bearing1Readout,
};

constexpr ElementHeader* const CdiIdentReadoutNext[] = {&SourceAnnunciator.header, nullptr};

// The widest string box in the chain (95 by 18) with the highest limit (nine characters), reading
// Nav1Ident and Nav2Ident. FailureCrossIcon follows this readout's last rebuild, so this element
// stays ahead of the failure cross.
constinit StringElement CdiIdentReadout = {
    .header =
        {
            .kind = ElementKind::String,
            .artwork = NoArtwork,
            .x = 47,
            .y = 12,
            .reference_x = 0,
            .reference_y = 0,
            .gauge = &EhsiGauge,
            .next = CdiIdentReadoutNext,
            .failures = CommonFailureList,
            .flags = 0x8006,
        },
    .first = {.token = Token::Nav1Ident},
    .second = {.token = Token::Nav2Ident},
    .third = {.token = Token::TickCount},
    .box_width = 95,
    .box_height = 18,
    .text_colour = Rgb(0, 255, 0),
    .background_colour = Rgb(0, 0, 0),
    .highlight_colour = Rgb(0, 255, 0),
    .font_face = "GLASS GAUGE",
    .font_weight = 400,
    .charset = 1,
    .text_format = TextCentred,
    .max_chars = 9,
    .callback = readouts::CdiIdentReadout,
};

constexpr ElementHeader* const SourceAnnunciatorNext[] = {&LocalizerPointer.header, nullptr};

// SourceAnnunciatorIcon returns -1 when no CDI source is selected, leaving the icon blank. A
// source without a receiver code shows its row's picture as it stands. A receiver adds 0 for VOR,
// 1 for LOC or 2 for ILS. With seven pictures (0 to 6), any receiver row's annunciator_picture
// must be at most 4, for example 4 plus 2 for ILS gives 6, the last picture.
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
            .flags = 0x7,
        },
    .source = {.token = Token::None},
    .image_count = 7,
    .callback = SourceAnnunciatorIcon,
};

constexpr ElementHeader* const LocalizerPointerNext[] = {&ToFromIndicator.header, nullptr};

// Its x variable is None, so LocalizerPointerOffset alone decides the offset, at an x scale of
// -0.5. The y variable is None with a y scale of 0.0 and no y callback, so it stays at y 290.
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
            .flags = 0x7,
        },
    .x_variable = {.token = Token::None},
    .x_scale = -0.5,
    .y_variable = {.token = Token::None},
    .y_scale = 0.0,
    .x_callback = LocalizerPointerOffset,
    .y_callback = nullptr,
};

constexpr ElementHeader* const ToFromIndicatorNext[] = {&FailureCross.header, nullptr};

// Nav1ToFrom is named as its source, but ToFromIcon ignores the header and reads the selected CDI
// source's to_from variable. A value of 1 gives picture 0, 2 gives picture 1, and any other value,
// or no source, gives -1 and no triangle.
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
            .flags = 0x7,
        },
    .source = {.token = Token::Nav1ToFrom},
    .image_count = 2,
    .callback = ToFromIcon,
};

// Last in the chain: its next field is nullptr rather than a list, which ends the walk. It has a
// single picture, shown as picture 0 whenever NoSignalFlag is nonzero and hidden with -1 when it
// is zero.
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
            .flags = 0x7,
        },
    .source = {.token = Token::None},
    .image_count = 1,
    .callback = FailureCrossIcon,
};

}  // namespace ehsi
