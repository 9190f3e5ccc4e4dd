// Draws the contact sheet of a render with Cairo: a title, then the key moments in rows of three,
// each caption wrapped to its picture's width so that long captions never run into the next one.
#include "tools/contact_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "flight/scenario.h"

namespace ehsi::tools {

namespace {

constexpr int Cell = 325;
constexpr int Gap = 12;
constexpr int TitleHeight = 36;
constexpr int Columns = 3;
constexpr double CaptionFontSize = 12.0;
constexpr int TimeLine = 18;     // the time under the picture
constexpr int CaptionLine = 16;  // each line of the caption

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// The caption in lines that fit the width: broken between words, and a word too long for a line
// alone broken where it must.
std::vector<std::string> WrapCaption(cairo_t* cr, const std::string& caption, double width) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < caption.size()) {
        const size_t end = std::min(caption.find(' ', start), caption.size());
        std::string word = caption.substr(start, end - start);
        start = end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (TextWidth(cr, joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        line.clear();
        while (TextWidth(cr, word) > width && word.size() > 1) {
            size_t fits = word.size() - 1;
            while (fits > 1 && TextWidth(cr, word.substr(0, fits)) > width) {
                --fits;
            }
            lines.push_back(word.substr(0, fits));
            word.erase(0, fits);
        }
        line = word;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// One picture with its top-left corner at x, y and its time and caption lines below it.
void DrawPicture(cairo_t* cr, const SheetPicture& picture, const std::vector<std::string>& lines,
                 double x, double y) {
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
                  static_cast<double>(picture.tick) / design::TicksPerSecond,
                  static_cast<unsigned long long>(picture.tick));
    cairo_set_source_rgb(cr, 0.7, 0.85, 1.0);
    cairo_move_to(cr, x, y + Cell + 15);
    cairo_show_text(cr, when);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    for (size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, x, y + Cell + TimeLine + CaptionLine * static_cast<double>(i + 1) - 2);
        cairo_show_text(cr, lines[i].c_str());
    }
}

void SelectCaptionFont(cairo_t* cr) {
    cairo_select_font_face(cr, draw::FallbackFont, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, CaptionFontSize);
}

// Each picture's caption lines, measured in the sheet's font.
std::vector<std::vector<std::string>> CaptionLines(const std::vector<SheetPicture>& pictures) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    SelectCaptionFont(cr);
    std::vector<std::vector<std::string>> lines;
    for (const SheetPicture& picture : pictures) {
        lines.push_back(WrapCaption(cr, picture.caption, Cell));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return lines;
}

}  // namespace

bool WriteContactSheet(const std::string& path, const std::string& title,
                       const std::vector<SheetPicture>& pictures, std::string* error) {
    const int count = static_cast<int>(pictures.size());
    const int columns = std::max(1, std::min(count, Columns));
    const int rows = (count + columns - 1) / columns;
    const std::vector<std::vector<std::string>> lines = CaptionLines(pictures);
    // Each row is as tall as its longest caption.
    std::vector<int> row_top(static_cast<size_t>(rows) + 1, TitleHeight);
    for (int row = 0; row < rows; ++row) {
        size_t most = 0;
        for (int i = row * columns; i < std::min(count, (row + 1) * columns); ++i) {
            most = std::max(most, lines[static_cast<size_t>(i)].size());
        }
        row_top[static_cast<size_t>(row) + 1] = row_top[static_cast<size_t>(row)] + Cell +
                                                TimeLine + CaptionLine * static_cast<int>(most) +
                                                Gap;
    }
    const int width = Gap + columns * (Cell + Gap);
    const int height = row_top.back() + Gap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.17);
    cairo_paint(cr);
    cairo_select_font_face(cr, draw::FallbackFont, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, Gap, 24);
    cairo_show_text(cr, title.c_str());
    SelectCaptionFont(cr);
    for (int i = 0; i < count; ++i) {
        DrawPicture(cr, pictures[static_cast<size_t>(i)], lines[static_cast<size_t>(i)],
                    Gap + (i % columns) * (Cell + Gap), row_top[static_cast<size_t>(i / columns)]);
    }
    cairo_destroy(cr);
    const draw::Frame frame(sheet);
    return frame.WritePng(path, error);
}

}  // namespace ehsi::tools
