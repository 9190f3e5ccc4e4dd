// Draws the contact sheet of a render with Cairo: a title, then the key moments in rows of three.
#include "tools/contact_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "flight/scenario.h"

namespace ehsi::tools {

namespace {

constexpr int Cell = 325;
constexpr int Gap = 12;
constexpr int CaptionHeight = 40;
constexpr int TitleHeight = 36;
constexpr int Columns = 3;

// One picture with its top-left corner at x, y and its time and caption below it.
void DrawPicture(cairo_t* cr, const SheetPicture& picture, double x, double y) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    const double scale = static_cast<double>(Cell) / picture.frame.width();
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture.frame.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    char when[48];
    std::snprintf(when, sizeof when, "%.2f s (tick %llu)",
                  static_cast<double>(picture.tick) / host::ScenarioTicksPerSecond,
                  static_cast<unsigned long long>(picture.tick));
    cairo_set_source_rgb(cr, 0.7, 0.85, 1.0);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, x, y + Cell + 15);
    cairo_show_text(cr, when);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_move_to(cr, x, y + Cell + 32);
    cairo_show_text(cr, picture.caption.c_str());
}

}  // namespace

bool WriteContactSheet(const std::string& path, const std::string& title,
                       const std::vector<SheetPicture>& pictures, std::string* error) {
    const int count = static_cast<int>(pictures.size());
    const int columns = std::min(count, Columns);
    const int rows = (count + columns - 1) / columns;
    const int width = Gap + columns * (Cell + Gap);
    const int height = TitleHeight + rows * (Cell + CaptionHeight + Gap) + Gap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.17);
    cairo_paint(cr);
    cairo_select_font_face(cr, host::FallbackFont, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, Gap, 24);
    cairo_show_text(cr, title.c_str());
    for (int i = 0; i < count; ++i) {
        DrawPicture(cr, pictures[static_cast<size_t>(i)], Gap + (i % columns) * (Cell + Gap),
                    TitleHeight + (i / columns) * (Cell + CaptionHeight + Gap));
    }
    cairo_destroy(cr);
    const host::Frame frame(sheet);
    return frame.WritePng(path, error);
}

}  // namespace ehsi::tools
