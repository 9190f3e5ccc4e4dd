// Cairo painters for the 29 gauge bitmaps: bezel, compass rose, pointers, scales and annunciations.
#include "art/painters.h"

#include <cmath>
#include <iterator>
#include <string_view>

#include "design/design.h"

namespace ehsi::art {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Converts degrees to the radians cairo's rotate and arc calls take, e.g. Rad(90) is pi/2.
constexpr double Rad(double degrees) {
    return degrees * kPi / 180.0;
}

// Sets the source colour first, so the colour stays current on cr for any drawing that follows.
void FillRect(cairo_t* cr, double x, double y, double w, double h, uint32_t colour) {
    SetSource(cr, colour);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// new_sub_path keeps the arc from being joined by a straight line to the current point. Several
// discs can therefore share one path and be filled in one call.
void Disc(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

// The stroke is centred on the circle, so the radius is pulled in by half the line. An outer
// diameter of 7 with a 1.5 line gives radius 2.75, and the ink spans radius 2.0 to 3.5.
void Ring(cairo_t* cr, double cx, double cy, double outer_diameter, double line) {
    Disc(cr, cx, cy, (outer_diameter - line) / 2);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
}

// Line through (x0,y0) and (x1,y1), run on past both ends so that it is cut by the picture edges.
void LineEdgeToEdge(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
    // Each end is pushed out along the line by twice the stroke width. A 3-wide diagonal thus
    // starts 6 units beyond its corner, and the edge of the picture, not the stroke's butt end,
    // cuts it off.
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double ux = (x1 - x0) / len * width * 2;
    const double uy = (y1 - y0) / len * width * 2;
    cairo_move_to(cr, x0 - ux, y0 - uy);
    cairo_line_to(cr, x1 + ux, y1 + uy);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Builds the image directly with a fill colour, with no cairo drawing, so every pixel is exactly
// colour.
RgbImage Solid(const BitmapInfo& info, uint32_t colour) {
    return {info.width, info.height, colour};
}

// A disc of the mask colour, pixel centres within radius r of (cx, cy), on pure black.
RgbImage MaskDisc(const BitmapInfo& info, double cx, double cy, double r) {
    // Tests pixel centres (x + 0.5, y + 0.5). For 0x1011 the centre is 127.5 and r is 122.5, so
    // row 127 covers x 5..249, 245 pixels. For 0x1041 the centre is 128 and r is 91, giving x
    // 37..218, 182 pixels.
    RgbImage img(info.width, info.height);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) {
                img.at(x, y) = kMaskDisc;
            }
        }
    }
    return img;
}

// ---- background -------------------------------------------------------------------------------

constexpr double kGauge = design::DesignSize;
// Leg length of each 45-degree corner cut on the outer outline.
constexpr double kCorner = 24;  // legs of the cut-off corners
constexpr double kFaceInset = 15;
constexpr uint32_t kLegend = 0xE6E6E8;

// Adding inset*(sqrt2 - 1) to the leg keeps the diagonal sides at the same distance, inset, from
// the outer ones as the straight sides. At inset 1 the leg becomes about 24.41.
void Octagon(cairo_t* cr, double inset) {
    const double a = inset;
    const double b = kGauge - inset;
    const double c = kCorner + inset * (std::sqrt(2.0) - 1);
    cairo_move_to(cr, a + c, a);
    cairo_line_to(cr, b - c, a);
    cairo_line_to(cr, b, a + c);
    cairo_line_to(cr, b, b - c);
    cairo_line_to(cr, b - c, b);
    cairo_line_to(cr, a + c, b);
    cairo_line_to(cr, a, b - c);
    cairo_line_to(cr, a, a + c);
    cairo_close_path(cr);
}

// The order matters because each layer paints over the last: body, vignette, rim, recess, then the
// face on top. Each pattern can be destroyed right after set_source because cairo keeps its own
// reference until the source changes.
void Bezel(cairo_t* cr) {
    // Body: lit from the upper left, darkening into the corners.
    Octagon(cr, 0);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, kGauge, kGauge);
    AddStop(body, 0.0, Xrgb(98, 98, 103));
    AddStop(body, 0.5, Xrgb(72, 72, 76));
    AddStop(body, 1.0, Xrgb(46, 46, 50));
    cairo_set_source(cr, body);
    // fill_preserve keeps the octagon path, so the vignette below fills exactly the same shape.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_pattern_t* vignette =
        cairo_pattern_create_radial(kGauge / 2, kGauge / 2, 150, kGauge / 2, kGauge / 2, 235);
    AddStop(vignette, 0.0, kBlack, 0.0);
    AddStop(vignette, 1.0, kBlack, 0.45);
    cairo_set_source(cr, vignette);
    cairo_fill(cr);
    cairo_pattern_destroy(vignette);

    // Outer bevel: a bright edge above and left, a dark one below and right.
    Octagon(cr, 1.0);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, 0, kGauge, kGauge);
    AddStop(rim, 0.0, Xrgb(168, 168, 174));
    AddStop(rim, 0.55, Xrgb(86, 86, 90));
    AddStop(rim, 1.0, Xrgb(24, 24, 26));
    cairo_set_source(cr, rim);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);

    // Recess round the face: shadowed above and left, catching light below and right.
    RoundedRect(cr, kFaceInset - 1.5, kFaceInset - 1.5, kGauge - 2 * kFaceInset + 3,
                kGauge - 2 * kFaceInset + 3, 15.5);
    cairo_pattern_t* lip = cairo_pattern_create_linear(0, 0, kGauge, kGauge);
    AddStop(lip, 0.0, Xrgb(22, 22, 24));
    AddStop(lip, 0.6, Xrgb(40, 40, 43));
    AddStop(lip, 1.0, Xrgb(128, 128, 134));
    cairo_set_source(cr, lip);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    cairo_pattern_destroy(lip);

    // Drawn last, so nothing else in Bezel covers the face colour.
    RoundedRect(cr, kFaceInset, kFaceInset, kGauge - 2 * kFaceInset, kGauge - 2 * kFaceInset, 14);
    SetSource(cr, kFace);
    cairo_fill(cr);
}

// A push button on the bezel: a small raised key with a bright upper edge.
void Button(cairo_t* cr, double x, double y, double w, double h) {
    // The half-unit offset puts the 1-wide outline on pixel centres so it renders as a single
    // crisp pixel row.
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
    cairo_pattern_t* fill = cairo_pattern_create_linear(x, y, x + w * 0.6, y + h);
    AddStop(fill, 0.0, Xrgb(118, 118, 124));
    AddStop(fill, 1.0, Xrgb(58, 58, 62));
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    SetSource(cr, Xrgb(22, 22, 24));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    RoundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 2);
    cairo_pattern_t* shine = cairo_pattern_create_linear(x, y, x + w, y + h);
    AddStop(shine, 0.0, kWhite, 0.45);
    AddStop(shine, 0.5, kWhite, 0.0);
    cairo_set_source(cr, shine);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_pattern_destroy(shine);
}

// A round knob with a knurled rim and a domed cap.
void Knob(cairo_t* cr, double cx, double cy, double r) {
    // The shadow is a slightly larger disc shifted down and right, drawn first so the knob covers
    // all of it except the lower-right fringe.
    Disc(cr, cx + 1.0, cy + 1.5, r + 0.5);
    SetSource(cr, kBlack, 0.55);
    cairo_fill(cr);

    Disc(cr, cx, cy, r);
    SetSource(cr, Xrgb(52, 52, 56));
    cairo_fill(cr);
    // Forty knurl ticks 9 degrees apart go all the way round. Brightness runs from 90,90,95 at
    // light 0 to 170,170,175 at light 1.
    for (int i = 0; i < 40; ++i) {
        const double a = Rad(i * 9.0);
        const double light = 0.5 + 0.5 * std::cos(a + Rad(135));  // brightest to the upper left
        SetSource(
            cr, Xrgb(static_cast<uint32_t>(90 + 80 * light), static_cast<uint32_t>(90 + 80 * light),
                     static_cast<uint32_t>(95 + 80 * light)));
        cairo_move_to(cr, cx + (r - 3.2) * std::cos(a), cy + (r - 3.2) * std::sin(a));
        cairo_line_to(cr, cx + (r - 0.6) * std::cos(a), cy + (r - 0.6) * std::sin(a));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }

    // The cap sits 3.5 inside the rim, so the knurl ticks, which run from r-3.2 to r-0.6, show as
    // a ring around it. The gradient's bright point is offset up and left.
    Disc(cr, cx, cy, r - 3.5);
    cairo_pattern_t* cap =
        cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, 1, cx, cy, r - 3.5);
    AddStop(cap, 0.0, Xrgb(142, 142, 148));
    AddStop(cap, 1.0, Xrgb(44, 44, 48));
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    SetSource(cr, Xrgb(20, 20, 22));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void LeftKnobSymbol(cairo_t* cr) {
    // The course arrow: head up, shaft down.
    SetSource(cr, kLegend);
    cairo_move_to(cr, 24.5, 270.5);
    cairo_line_to(cr, 30.0, 277.5);
    cairo_line_to(cr, 19.0, 277.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 23.5, 277, 2, 13);
    cairo_fill(cr);
    cairo_rectangle(cr, 20.5, 281, 8, 1.6);
    cairo_fill(cr);
}

void RightKnobSymbol(cairo_t* cr, double cx, double cy) {
    // The heading bug: a block with a notch cut in its upper edge.
    SetSource(cr, kLegend);
    const double half = 9.5;
    cairo_move_to(cr, cx - half, cy - 3.5);
    cairo_line_to(cr, cx - 3.0, cy - 3.5);
    cairo_line_to(cr, cx, cy - 0.2);
    cairo_line_to(cr, cx + 3.0, cy - 3.5);
    cairo_line_to(cr, cx + half, cy - 3.5);
    cairo_line_to(cr, cx + half, cy + 3.5);
    cairo_line_to(cr, cx - half, cy + 3.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The head is 9 tall and 9 wide, and the 2-wide shaft runs from its base to the far end. For up,
// top 131 and bottom 159: tip at 131, base at 140, shaft rows 140..159.
void Arrow(cairo_t* cr, double cx, double top, double bottom, bool up) {
    const double tip = up ? top : bottom;
    const double base = up ? top + 9 : bottom - 9;
    const double tail = up ? bottom : top;
    cairo_move_to(cr, cx, tip);
    cairo_line_to(cr, cx + 4.5, base);
    cairo_line_to(cr, cx - 4.5, base);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 1, std::min(base, tail), 2, std::abs(tail - base));
    cairo_fill(cr);
}

void Legends(cairo_t* cr) {
    // Buttons down both sides and along the bottom edge.
    for (double y : {57.0, 127.0, 197.0}) {
        Button(cr, 1, y, 12, 38);
    }
    for (double y : {56.0, 126.0, 196.0}) {
        Button(cr, 312, y, 12, 38);
    }
    Button(cr, 68, 312, 38, 12);
    Button(cr, 148, 312, 36, 12);
    Button(cr, 230, 312, 38, 12);

    SetSource(cr, kLegend);
    SetFont(cr, 9.6);
    TextStacked(cr, "NAV", 7.0, 61, 12);
    TextStacked(cr, "MAP", 7.0, 131, 12);
    TextStacked(cr, "BRG", 7.0, 201, 12);
    TextStacked(cr, "VUE", 318.0, 60, 12);
    Arrow(cr, 318.0, 131, 159, true);
    Arrow(cr, 318.0, 201, 229, false);
    // The baseline is placed CapHeight below 313.5, so it depends on the font size just set.
    const double bottom_line = 313.5 + CapHeight(cr);
    TextSpread(cr, "SHFT", 74, 100, bottom_line);
    TextSpread(cr, "SYNC", 153, 179, bottom_line);
    TextSpread(cr, "A-B", 240, 258, bottom_line);

    // The name plate along the top edge.
    SetFont(cr, 9.6);
    SetSource(cr, Xrgb(236, 236, 240));
    TextSpread(cr, "AEROGLASS", 53, 164, 1.5 + CapHeight(cr));
}

void FaceMarks(cairo_t* cr) {
    SetSource(cr, kWhite);
    // Lubber mark above the rose.
    cairo_move_to(cr, 162.0, 29.0);
    cairo_line_to(cr, 167.0, 29.0);
    cairo_line_to(cr, 164.5, 36.0);
    cairo_close_path(cr);
    cairo_fill(cr);

    // Aircraft symbol seen from above, centred on the pivot of the needles: pointed nose,
    // slightly swept wings and a tail plane.
    const double cx = 164.5;
    const double outline[][2] = {
        {0.0, 155.0}, {1.5, 157.5}, {1.5, 160.2}, {10.0, 163.0}, {10.0, 165.2},
        {1.5, 164.6}, {1.2, 169.0}, {4.8, 170.4}, {4.8, 172.0},  {0.0, 171.6},
    };
    // Traces the right half from the nose to the tail, then the same points mirrored in reverse,
    // so the closed outline is symmetric about x 164.5.
    cairo_move_to(cr, cx, outline[0][1]);
    for (const auto& p : outline) {
        cairo_line_to(cr, cx + p[0], p[1]);
    }
    // The loop counter is int so that it can pass below zero and end the loop.
    for (int i = std::size(outline) - 1; i >= 0; --i) {
        cairo_line_to(cr, cx - outline[i][0], outline[i][1]);
    }
    cairo_close_path(cr);
    cairo_fill(cr);

    // Lateral deviation scale.
    for (double cx : {104.0, 132.5, 191.0, 219.5}) {
        Ring(cr, cx, 301.5, 6.6, 1.5);
    }
    // The centre ring is about twice the size of the four side rings and sits at the same x,
    // 164.5, as the aircraft symbol.
    Ring(cr, 164.5, 301.5, 14.0, 1.6);
}

// Drawing order sets what covers what: the knob symbols come after their knobs so they sit on the
// caps. The symbol centres match the knob centres, 24.5 for the left knob by its fixed
// coordinates.
RgbImage PaintBackground(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    Bezel(cr);
    Legends(cr);
    FaceMarks(cr);
    Knob(cr, 24.5, 279.5, 14.5);
    LeftKnobSymbol(cr);
    Knob(cr, 297.5, 277.5, 17);
    RightKnobSymbol(cr, 297.5, 277.5);
    return canvas.Flattened(Flatten::kOpaque);
}

// ---- compass card and needles ----------------------------------------------------------------

RgbImage PaintCompassRose(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    // 127.5 is the centre of pixel 127, the same point the compass mask disc is centred on.
    const double c = 127.5;  // centre of pixel (127, 127)
    const double rim = 122;
    SetSource(cr, kWhite);
    // 72 ticks every 5 degrees. Each tick at a multiple of 10 is 13 long and 3 wide; the rest are
    // 7 long and 2 wide. The save/restore pair undoes each tick's translate and rotate.
    for (int deg = 0; deg < 360; deg += 5) {
        const bool ten = deg % 10 == 0;
        cairo_save(cr);
        cairo_translate(cr, c, c);
        cairo_rotate(cr, Rad(deg));
        cairo_move_to(cr, 0, -rim);
        cairo_line_to(cr, 0, -rim + (ten ? 13.0 : 7.0));
        cairo_set_line_width(cr, ten ? 3.0 : 2.0);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    constexpr std::string_view kLabels[] = {"N", "3",  "6",  "E", "12", "15",
                                            "S", "21", "24", "W", "30", "33"};
    // Every third label (N, E, S, W) is a letter set at 19; the numbers are set at 16.
    for (int i = 0; i < 12; ++i) {
        const bool letter = i % 3 == 0;
        SetFont(cr, letter ? 19.0 : 16.0);
        const double cap = CapHeight(cr);
        // The label's middle sits 5 units inside the inner end of the long ticks (rim - 13), less
        // half a cap height. The label is then placed on the rotated y axis, so each label's top
        // faces outward.
        const double centre = rim - 13.0 - 5.0 - cap / 2;
        cairo_save(cr);
        cairo_translate(cr, c, c);
        cairo_rotate(cr, Rad(i * 30.0));  // top of the label faces outward
        TextAt(cr, kLabels[i], 0, -centre + cap / 2);
        cairo_restore(cr);
    }
    return canvas.Flattened(Flatten::kOverFace);
}

RgbImage PaintCoursePointer(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    FillRect(cr, 58, 1, 6, 43, kGreen);    // head shaft, rows 1..43
    FillRect(cr, 50, 13, 22, 7, kGreen);   // cross bar, rows 13..19
    FillRect(cr, 58, 187, 6, 26, kGreen);  // tail, rows 187..212
    SetSource(cr, kWhite);
    for (double cx : {9.5, 35.5, 87.5, 112.5}) {
        Disc(cr, cx, 115.5, 3.5);  // dots 7 pixels across, rows 112..118
        cairo_fill(cr);
    }
    return canvas.Flattened(Flatten::kOverFace);
}

RgbImage PaintHeadingBug(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    // Blocks cover rows 1..13 and 19..31, leaving rows 14..18 empty as the notch. Column 0 and
    // rows 0 and 32 stay clear.
    FillRect(cr, 1, 1, 11, 13, kOrange);
    FillRect(cr, 1, 19, 11, 13, kOrange);
    return canvas.Flattened(Flatten::kHard);
}

RgbImage PaintDeviationBar(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    // Columns 125..130, rows 60..195: centred on x 128, like the deviation mask disc.
    FillRect(canvas.cr(), 125, 60, 6, 136, kGreen);
    return canvas.Flattened(Flatten::kHard);
}

RgbImage PaintBearingPointer1(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    // 21.5 is the centre of row 21, the middle of the 43-row picture, so a 3-wide stroke fills
    // rows 20..22.
    const double mid = 21.5;
    SetSource(cr, kCyan);
    cairo_set_line_width(cr, 3.0);
    cairo_move_to(cr, 1, mid);  // tail: one short bar
    cairo_line_to(cr, 27, mid);
    cairo_stroke(cr);
    cairo_move_to(cr, 224, mid);  // head: a short stem ending in an open chevron
    cairo_line_to(cr, 251, mid);
    cairo_stroke(cr);
    // The chevron arms spread 13 rows either side of the stem. The tip is taken to 251.8, slightly
    // past the stem's end at 251.
    cairo_move_to(cr, 236, mid - 13);
    cairo_line_to(cr, 251.8, mid);
    cairo_line_to(cr, 236, mid + 13);
    cairo_stroke(cr);
    return canvas.Flattened(Flatten::kOverFace);
}

RgbImage PaintBearingPointer2(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    SetSource(cr, kMagenta);
    cairo_set_line_width(cr, 2.0);
    // Each 2-wide bar covers two whole rows, 16..17 and 25..26, so the pair is symmetric about
    // 21.5.
    for (double y : {17.0, 26.0}) {  // tail: two bars either side of row 21
        cairo_move_to(cr, 1, y);
        cairo_line_to(cr, 27, y);
        cairo_stroke(cr);
    }
    // Head: each bar runs on to its own barb; the two strokes stay apart at the tip.
    for (double side : {-1.0, 1.0}) {
        // side -1 gives y 17 and side +1 gives y 26, the tail bars' rows. Each stroke runs to x
        // 237 and then angles back 11.5 outward to x 224, so the two barbs never meet.
        const double y = 21.5 + side * 4.5;
        cairo_move_to(cr, 208, y);
        cairo_line_to(cr, 237, y);
        cairo_line_to(cr, 224, y + side * 11.5);
        cairo_stroke(cr);
    }
    return canvas.Flattened(Flatten::kOverFace);
}

// ---- scales, pointers and annunciations ------------------------------------------------------

void GlideslopeTape(cairo_t* cr, int height) {
    // A dark rail behind the rings, lit from above and rounded across.
    RoundedRect(cr, 2, 0, 17, height, 6);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, height);
    AddStop(shade, 0.0, Xrgb(58, 60, 68));
    AddStop(shade, 1.0, Xrgb(22, 23, 27));
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    // A horizontal gradient that darkens both edges of the rail and leaves the middle clear, which
    // gives the rounded look across it.
    cairo_pattern_t* round = cairo_pattern_create_linear(2, 0, 19, 0);
    AddStop(round, 0.0, kBlack, 0.5);
    AddStop(round, 0.45, kBlack, 0.0);
    AddStop(round, 1.0, kBlack, 0.6);
    cairo_set_source(cr, round);
    cairo_fill(cr);
    cairo_pattern_destroy(round);
}

void GlideslopeRings(cairo_t* cr) {
    SetSource(cr, kWhite);
    // Four small rings and a larger one at 57.5, the centre of row 57; all are centred on x 10.5.
    for (double cy : {7.5, 28.5, 83.5, 106.5}) {
        Ring(cr, 10.5, cy, 7.0, 1.5);
    }
    Ring(cr, 10.5, 57.5, 15.0, 1.6);
}

RgbImage PaintGlideslopeScale(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    GlideslopeTape(canvas.cr(), info.height);
    GlideslopeRings(canvas.cr());
    return canvas.Flattened(Flatten::kOverFace);
}

// Draws the full scale first so the red diagonals lie on top of tape and rings alike.
RgbImage PaintGlideslopeScaleFailed(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    GlideslopeTape(cr, info.height);
    GlideslopeRings(cr);
    SetSource(cr, kRed);
    LineEdgeToEdge(cr, 0, 0, info.width, info.height, 2.5);
    LineEdgeToEdge(cr, info.width, 0, 0, info.height, 2.5);
    return canvas.Flattened(Flatten::kOverFace);
}

RgbImage Annunciator(const BitmapInfo& info, std::string_view text) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    SetSource(cr, kGreen);
    SetFont(cr, 13.5, true, true);
    TextStacked(cr, text, 7.0, 2.0, 15.0);
    return canvas.Flattened(Flatten::kHard);
}

RgbImage Marker(const BitmapInfo& info, std::string_view text, uint32_t colour) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    SetSource(cr, colour);
    SetFont(cr, 17.0, true, true);
    // Centred on x = width/2. The y is (height + cap height)/2, which depends on the font just
    // set: with a 20-row picture the y grows by half a unit for each unit of cap height.
    TextAt(cr, text, info.width / 2.0, (info.height + CapHeight(cr)) / 2);
    return canvas.Flattened(Flatten::kHard);
}

RgbImage ToFrom(const BitmapInfo& info, bool to) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    // A 15-tall triangle. TO spans rows 3..18, in the upper half; FROM mirrors it to 26..41 of the
    // 44 rows.
    const double tip = to ? 3.0 : info.height - 3.0;
    const double base = to ? 18.0 : info.height - 18.0;
    SetSource(cr, kWhite);
    cairo_move_to(cr, 8.0, tip);
    cairo_line_to(cr, 14.5, base);
    cairo_line_to(cr, 1.5, base);
    cairo_close_path(cr);
    cairo_fill(cr);
    return canvas.Flattened(Flatten::kOverFace);
}

void LnavText(cairo_t* cr, const BitmapInfo& info) {
    SetSource(cr, kLnavGreen);
    SetFont(cr, 13.0);
    TextAt(cr, "LNAV", info.width / 2.0, 12.5);
}

RgbImage PaintLnavCrossed(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    LnavText(cr, info);
    SetSource(cr, kRed);
    LineEdgeToEdge(cr, 0, 0, info.width, info.height, 2.0);
    LineEdgeToEdge(cr, info.width, 0, 0, info.height, 2.0);
    return canvas.Flattened(Flatten::kOverFace);
}

RgbImage PaintLnavBarred(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    LnavText(cr, info);
    // The bar covers y 8.5 to 13.5, one unit in from each side. It is drawn after the text, so it
    // covers the lower part of the letters.
    FillRect(cr, 1, 8.5, info.width - 2, 5, kRed);
    return canvas.Flattened(Flatten::kOverFace);
}

RgbImage PaintFailureCross(const BitmapInfo& info) {
    Canvas canvas(info.width, info.height);
    cairo_t* cr = canvas.cr();
    SetSource(cr, kRed);
    LineEdgeToEdge(cr, 0, 0, info.width, info.height, 3.0);
    // The second diagonal goes from lower left to upper right. Both are extended past the corners
    // by LineEdgeToEdge.
    LineEdgeToEdge(cr, 0, info.height, info.width, 0, 3.0);
    return canvas.Flattened(Flatten::kOverFace);
}

}  // namespace

// Indexed in step with kBitmaps, so the recipe at position i paints entry i. keep lists colours
// handed to Quantize with the picture. The captureless lambdas pin the centres, text and colours
// that the shared painters need.
const std::array<Recipe, kBitmapCount> kRecipes = {{
    // 0x1000
    {
        .paint = PaintBackground,
        .keep = {kBlack, kFace, kWhite},
    },
    // 0x1010
    {
        .paint = PaintCompassRose,
        .keep = {kBlack, kWhite},
    },
    // 0x1011: centred on the rose's centre pixel, 245 pixels across
    {
        .paint = [](const BitmapInfo& i) { return MaskDisc(i, 127.5, 127.5, 122.5); },
        .keep = {kBlack, kMaskDisc},
    },
    // 0x1020
    {
        .paint = PaintCoursePointer,
        .keep = {kBlack, kGreen, kWhite},
    },
    // 0x1030
    {
        .paint = PaintHeadingBug,
        .keep = {kBlack, kOrange},
    },
    // 0x1040
    {
        .paint = PaintDeviationBar,
        .keep = {kBlack, kGreen},
    },
    // 0x1041: centred in the square like the deviation bar, 182 pixels across
    {
        .paint = [](const BitmapInfo& i) { return MaskDisc(i, 128, 128, 91); },
        .keep = {kBlack, kMaskDisc},
    },
    // 0x1050
    {
        .paint = PaintBearingPointer1,
        .keep = {kBlack, kCyan},
    },
    // 0x1060
    {
        .paint = PaintBearingPointer2,
        .keep = {kBlack, kMagenta},
    },
    // 0x1070
    {
        .paint = PaintGlideslopeScale,
        .keep = {kBlack, kWhite},
    },
    // 0x1071
    {
        .paint = PaintGlideslopeScaleFailed,
        .keep = {kBlack, kWhite, kRed},
    },
    // 0x1080
    {
        .paint = [](const BitmapInfo& i) { return Solid(i, kGreen); },
        .keep = {kGreen},
    },
    // 0x1100
    {
        .paint = [](const BitmapInfo& i) { return Solid(i, kFace); },
        .keep = {kFace},
    },
    // 0x1110 .. 0x1116
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "VOR1"); },
        .keep = {kBlack, kGreen},
    },
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "LOC1"); },
        .keep = {kBlack, kGreen},
    },
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "ILS1"); },
        .keep = {kBlack, kGreen},
    },
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "VOR2"); },
        .keep = {kBlack, kGreen},
    },
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "LOC2"); },
        .keep = {kBlack, kGreen},
    },
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "ILS2"); },
        .keep = {kBlack, kGreen},
    },
    {
        .paint = [](const BitmapInfo& i) { return Annunciator(i, "GPS"); },
        .keep = {kBlack, kGreen},
    },
    // 0x1200 .. 0x1202
    {
        .paint = [](const BitmapInfo& i) { return Marker(i, "OM", kBlue); },
        .keep = {kBlack, kBlue},
    },
    {
        .paint = [](const BitmapInfo& i) { return Marker(i, "MM", kOrange); },
        .keep = {kBlack, kOrange},
    },
    {
        .paint = [](const BitmapInfo& i) { return Marker(i, "IM", kWhite); },
        .keep = {kBlack, kWhite},
    },
    // 0x1210
    {
        .paint = [](const BitmapInfo& i) { return Solid(i, kGreen); },
        .keep = {kGreen},
    },
    // 0x1220, 0x1221
    {
        .paint = [](const BitmapInfo& i) { return ToFrom(i, true); },
        .keep = {kBlack, kWhite},
    },
    {
        .paint = [](const BitmapInfo& i) { return ToFrom(i, false); },
        .keep = {kBlack, kWhite},
    },
    // 0x1240, 0x1241
    {
        .paint = PaintLnavCrossed,
        .keep = {kBlack, kLnavGreen, kRed},
    },
    {
        .paint = PaintLnavBarred,
        .keep = {kBlack, kLnavGreen, kRed},
    },
    // 0x1250
    {
        .paint = PaintFailureCross,
        .keep = {kBlack, kRed},
    },
}};

}  // namespace ehsi::art
