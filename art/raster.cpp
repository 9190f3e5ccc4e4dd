// Cairo canvas, flattening to opaque RGB, and the text helpers the artwork painters draw with.
#include "art/raster.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace ehsi::art {

// Canvas owns a Cairo ARGB32 image surface and a context on it, and the destructor frees both.
// Flattened turns what was drawn into an opaque RgbImage in one of three ways. The free helpers
// set colours and gradient stops from 0xRRGGBB values, add rounded-rectangle paths and select the
// B612 font. They also place text centred, spread across a span or stacked vertically, and each
// text helper clears the path afterwards.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot create a Cairo canvas");
    }
}

Canvas::~Canvas() {
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

RgbImage Canvas::Flattened(Flatten how) const {
    // Flushing makes pending drawing reach the pixel data before it is read.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    RgbImage out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            // Premultiplied ARGB in native order.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            const uint32_t r = (p >> 16) & 0xFF;
            const uint32_t g = (p >> 8) & 0xFF;
            const uint32_t b = p & 0xFF;
            uint32_t c = kBlack;
            switch (how) {
                // Premultiplied values are what the pixel looks like over black.
                case Flatten::kOpaque:
                    c = Xrgb(r, g, b);
                    break;
                case Flatten::kOverFace:
                    if (a != 0) {
                        // premultiplied source over the face colour, rounded
                        const uint32_t face = Red(kFace);
                        // under is the face grey scaled by the uncovered share: a = 255 gives 0,
                        // and a = 128 gives (8*127+127)/255 = 4. Untouched pixels (a = 0) stay
                        // pure black.
                        const uint32_t under = (face * (255 - a) + 127) / 255;
                        c = Xrgb(r + under, g + under, b + under);
                    }
                    break;
                case Flatten::kHard:
                    // Dividing by a undoes premultiplication to recover the drawn colour;
                    // requiring a >= 128 also keeps the divisor away from zero.
                    if (a >= 128) {
                        c = Xrgb(r * 255 / a, g * 255 / a, b * 255 / a);
                    }
                    break;
            }
            out.at(x, y) = c;
        }
    }
    return out;
}

void SetSource(cairo_t* cr, uint32_t colour, double alpha) {
    cairo_set_source_rgba(cr, Red(colour) / 255.0, Green(colour) / 255.0, Blue(colour) / 255.0,
                          alpha);
}

void AddStop(cairo_pattern_t* pattern, double offset, uint32_t colour, double alpha) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, Red(colour) / 255.0, Green(colour) / 255.0,
                                      Blue(colour) / 255.0, alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A new sub-path keeps the outline from joining the current point; the four quarter arcs run
    // clockwise from the top-right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void SetFont(cairo_t* cr, double size, bool bold, bool hard) {
    cairo_select_font_face(cr, "B612", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    // hard gives aliased, fully hinted glyphs for two-level pictures; metric hinting stays off
    // either way.
    cairo_font_options_set_antialias(options, hard ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options,
                                      hard ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double CapHeight(cairo_t* cr) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, "H", &e);
    return e.height;
}

void TextAt(cairo_t* cr, std::string_view text, double cx, double baseline) {
    const std::string s(text);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Subtracting x_bearing centres the ink box, not the pen origin, on cx.
    cairo_move_to(cr, cx - e.x_bearing - e.width / 2, baseline);
    cairo_show_text(cr, s.c_str());
    // show_text leaves a current point behind; clearing the path keeps it out of the next drawing.
    cairo_new_path(cr);
}

void TextSpread(cairo_t* cr, std::string_view text, double x0, double x1, double baseline) {
    double ink = 0;
    for (char ch : text) {
        const char s[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        ink += e.width;
    }
    // The spare room is shared between the n-1 gaps and is negative when the ink is wider than the
    // span. A single letter starts at x0, and empty text draws nothing.
    const double gap = text.size() > 1 ? (x1 - x0 - ink) / static_cast<double>(text.size() - 1) : 0;
    double x = x0;
    for (char ch : text) {
        const char s[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        cairo_move_to(cr, x - e.x_bearing, baseline);
        cairo_show_text(cr, s);
        x += e.width + gap;
    }
    cairo_new_path(cr);
}

void TextStacked(cairo_t* cr, std::string_view text, double cx, double top, double pitch) {
    const double cap = CapHeight(cr);
    for (size_t i = 0; i < text.size(); ++i) {
        const char s[2] = {text[i], 0};
        // Cap height is measured once, so the i-th baseline lies at top + cap + i * pitch.
        TextAt(cr, s, cx, top + cap + pitch * static_cast<double>(i));
    }
}

}  // namespace ehsi::art
