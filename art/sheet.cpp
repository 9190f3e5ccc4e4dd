// Contact sheet: an assembled gauge preview plus every bitmap enlarged and labelled, as one PNG.
#include "art/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "art/catalogue.h"
#include "art/dib.h"
#include "art/raster.h"

namespace ehsi::art {
namespace {

// Builds one PNG: a title, then an assembled preview at twice size that places several gauge
// bitmaps at sample angles with sample readouts. Below the preview, every bitmap of kBitmaps
// appears enlarged on a checkerboard, labelled with its id, size, zoom, name and colour counts.
// WriteContactSheet reads each BMP from bmp_dir, lays the tiles out on shelves, then paints.
// KeyedSurface turns each picture into a Cairo surface with the key colour transparent, and the
// caller destroys that surface after painting it.
constexpr int kSheetWidth = 1500;
constexpr int kPad = 18;
constexpr int kLabelHeight = 34;
constexpr int kPreviewZoom = 2;

// A bitmap as a Cairo surface in which the pure black key colour is transparent.
cairo_surface_t* KeyedSurface(const RgbImage& img) {
    // Black becomes fully transparent zero and every other pixel fully opaque, so its straight
    // colour is also its premultiplied value.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    // Flushing before writing the data directly, and marking it dirty afterwards, makes Cairo
    // reread the pixels.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < img.width; ++x) {
            const uint32_t c = img.at(x, y);
            row[x] = c == kBlack ? 0 : (0xFF000000u | c);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

void Checkerboard(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // The clip trims the last row and column of 6-pixel squares to the rectangle.
    cairo_clip(cr);
    constexpr int kSquare = 6;
    for (int j = 0; j * kSquare < h; ++j) {
        for (int i = 0; i * kSquare < w; ++i) {
            SetSource(cr, (i + j) % 2 ? Xrgb(150, 150, 156) : Xrgb(196, 196, 202));
            cairo_rectangle(cr, x + i * kSquare, y + j * kSquare, kSquare, kSquare);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// Paints a keyed bitmap enlarged without smoothing, so single pixels can be inspected.
void PaintZoomed(cairo_t* cr, cairo_surface_t* s, double x, double y, int zoom) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, zoom, zoom);
    cairo_set_source_surface(cr, s, 0, 0);
    // Nearest filtering keeps each source pixel a sharp zoom-by-zoom block.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Places a picture so that its pivot (px, py) lies on the gauge point (gx, gy), turned clockwise.
void PaintTurned(cairo_t* cr, cairo_surface_t* s, double gx, double gy, double px, double py,
                 double degrees) {
    cairo_save(cr);
    // The half-pixel shifts rotate about pixel centres, so pivot pixel (px, py) lands on gauge
    // pixel (gx, gy). With zero degrees and a zero pivot, the top-left corner lands on (gx, gy).
    cairo_translate(cr, gx + 0.5, gy + 0.5);
    cairo_rotate(cr, degrees * M_PI / 180.0);
    cairo_translate(cr, -px - 0.5, -py - 0.5);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

struct SampleText {
    int x, y, w, h;
    uint32_t colour;
    uint32_t ground;  // kBlack: none
    const char* text;
};

// Sample readouts in their boxes, only to judge the artwork round them.
constexpr SampleText kSampleTexts[] = {
    {145, 12, 40, 16, kWhite, Xrgb(16, 16, 16), "033"},
    {240, 45, 45, 20, kOrange, Xrgb(16, 16, 16), "075"},
    {50, 45, 45, 20, kGreen, Xrgb(16, 16, 16), "060"},
    {205, 12, 80, 16, kGreen, kBlack, "GS 142KT"},
    {40, 30, 80, 16, kGreen, kBlack, "12.4 NM"},
    {45, 281, 80, 16, kCyan, kBlack, "27.9 NM"},
    {240, 266, 40, 16, kMagenta, kBlack, "ADF"},
    {45, 266, 40, 16, kCyan, kBlack, "NAV2"},
    {240, 296, 40, 16, kMagenta, kBlack, "301"},
    {45, 296, 40, 16, kCyan, kBlack, "088"},
    {47, 12, 95, 18, kGreen, kBlack, "ABC 245"},
};

void PaintPreview(cairo_t* cr, const std::vector<RgbImage>& images, double x, double y) {
    // Each call makes a new surface, which the loop below destroys after painting.
    const auto surface = [&](Bitmap b) { return KeyedSurface(images[static_cast<size_t>(b)]); };
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, kPreviewZoom, kPreviewZoom);
    Checkerboard(cr, 0, 0, 325, 325);

    // Heading 033, course 060, heading bug 075, bearings 020 (NAV2) and 301 (ADF).
    const double heading = 33;
    struct Placed {
        Bitmap bitmap;
        double gx, gy, px, py, degrees;
    };
    // Pictures are painted in this order, each later one on top. Turned pictures use angles
    // relative to the heading, and the bearing pointers and heading bug also subtract 90: NAV2 at
    // 20 turns by 20 - 33 - 90 = -103 degrees.
    const Placed placed[] = {
        {Bitmap::kBackground, 0, 0, 0, 0, 0},
        {Bitmap::kCompassRose, 164, 165, 127, 127, -heading},
        {Bitmap::kDeviationBar, 164, 165, 127, 127, 60 - heading},
        {Bitmap::kCoursePointer, 164, 165, 61, 115, 60 - heading},
        {Bitmap::kBearingPointer1, 164, 165, 127, 21, 20 - heading - 90},
        {Bitmap::kBearingPointer2, 164, 165, 120, 21, 301 - heading - 90},
        {Bitmap::kHeadingBug, 164, 165, -115, 16, 75 - heading - 90},
        {Bitmap::kGlideslopeScale, 288, 108, 0, 0, 0},
        {Bitmap::kGlideslopePointer, 285, 165, 0, 0, 0},
        {Bitmap::kAnnunciatorIls1, 15, 55, 0, 0, 0},
        {Bitmap::kLocalizerPointer, 162, 290, 0, 0, 0},
        {Bitmap::kToFlag, 140, 85, 0, 0, 0},
    };
    for (const Placed& p : placed) {
        cairo_surface_t* s = surface(p.bitmap);
        PaintTurned(cr, s, p.gx, p.gy, p.px, p.py, p.degrees);
        cairo_surface_destroy(s);
    }
    SetFont(cr, 12.5, false);
    for (const SampleText& t : kSampleTexts) {
        // A ground of kBlack means the readout has no box.
        if (t.ground != kBlack) {
            SetSource(cr, t.ground);
            cairo_rectangle(cr, t.x, t.y, t.w, t.h);
            cairo_fill(cr);
        }
        SetSource(cr, t.colour);
        // Centres the cap height vertically in the box: with h = 16 and a cap of 9, the baseline
        // is 12.5 below the box top.
        TextAt(cr, t.text, t.x + t.w / 2.0, t.y + (t.h + CapHeight(cr)) / 2);
    }
    cairo_restore(cr);
}

struct Tile {
    int x, y, zoom, w, h;
};

int ZoomFor(const BitmapInfo& info) {
    // Fits the longer side into about 300 pixels by integer division, clamped to 1..6: 255 gives
    // 1, and 40 gives 7, clamped to 6.
    return std::clamp(300 / std::max<int>(info.width, info.height), 1, 6);
}

}  // namespace

void WriteContactSheet(const std::string& png_path, const std::string& bmp_dir) {
    std::vector<RgbImage> images;
    for (const BitmapInfo& info : kBitmaps) {
        char name[16];
        // Files are named by the bitmap id in lowercase hex, and images stays indexed like
        // kBitmaps.
        std::snprintf(name, sizeof name, "/%x.bmp", info.id);
        images.push_back(DecodeBmp(ReadFile(bmp_dir + name)));
    }

    // Shelf layout of the tiles under the preview.
    const int preview = 325 * kPreviewZoom;
    std::vector<Tile> tiles;
    int x = kPad;
    // The first shelf starts below the title line (24) and the doubled preview.
    int y = kPad + 24 + preview + kPad;
    int shelf = 0;
    for (size_t i = 0; i < kBitmaps.size(); ++i) {
        const int zoom = ZoomFor(kBitmaps[i]);
        // Tiles are at least 150 wide so the two label lines have room, and the label strip adds
        // kLabelHeight.
        const int w = std::max(images[i].width * zoom, 150);
        const int h = images[i].height * zoom + kLabelHeight;
        // A tile that would cross the right margin starts a new shelf, placed below the tallest
        // tile of the previous one.
        if (x + w > kSheetWidth - kPad) {
            x = kPad;
            y += shelf + kPad;
            shelf = 0;
        }
        tiles.push_back({x, y, zoom, w, h});
        x += w + kPad;
        shelf = std::max(shelf, h);
    }
    // The sheet height depends on the last shelf, so it is known only after the layout pass.
    const int height = y + shelf + kPad;

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSheetWidth, height);
    cairo_t* cr = cairo_create(sheet);
    SetSource(cr, Xrgb(36, 36, 40));
    cairo_paint(cr);

    SetFont(cr, 15);
    SetSource(cr, kWhite);
    cairo_move_to(cr, kPad, kPad + 14);
    cairo_show_text(cr, "EHSI artwork: assembled preview (sample angles; readouts are samples)");
    PaintPreview(cr, images, kPad, kPad + 24);

    for (size_t i = 0; i < kBitmaps.size(); ++i) {
        const BitmapInfo& info = kBitmaps[i];
        const Tile& t = tiles[i];
        const int w = images[i].width * t.zoom;
        const int h = images[i].height * t.zoom;
        // The checkerboard covers the bitmap itself, not the wider tile, so transparent pixels
        // show against it.
        Checkerboard(cr, t.x, t.y, w, h);
        cairo_surface_t* s = KeyedSurface(images[i]);
        PaintZoomed(cr, s, t.x, t.y, t.zoom);
        cairo_surface_destroy(s);

        char line1[96];
        char line2[96];
        std::snprintf(line1, sizeof line1, "0x%04X  %dx%d  x%d", info.id, info.width, info.height,
                      t.zoom);
        // colours_used and palette_size come from the catalogue entry, not from the decoded image.
        std::snprintf(line2, sizeof line2, "%s  %d/%d", info.name, info.colours_used,
                      info.palette_size);
        SetFont(cr, 11.5);
        SetSource(cr, kWhite);
        cairo_move_to(cr, t.x, t.y + h + 14);
        cairo_show_text(cr, line1);
        SetSource(cr, Xrgb(170, 170, 176));
        cairo_move_to(cr, t.x, t.y + h + 28);
        cairo_show_text(cr, line2);
    }
    // The context is freed before writing, and the surface is destroyed before any error is
    // thrown.
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(sheet, png_path.c_str());
    cairo_surface_destroy(sheet);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + png_path);
    }
}

}  // namespace ehsi::art
