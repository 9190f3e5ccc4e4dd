// RGB images and the Cairo canvas that the painters draw on.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace ehsi::art {

// Colours are 0xRRGGBB.
inline constexpr uint32_t kBlack = 0x000000;  // transparent colour of every picture
inline constexpr uint32_t kFace = 0x080808;   // face of the background
inline constexpr uint32_t kMaskDisc = 0x010101;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kLnavGreen = 0x00F500;
inline constexpr uint32_t kCyan = 0x00FFFF;
inline constexpr uint32_t kMagenta = 0xFF00FF;
inline constexpr uint32_t kOrange = 0xFF8000;
inline constexpr uint32_t kRed = 0xFE0101;
inline constexpr uint32_t kBlue = 0x0000FF;

// A pixel colour as the drawing library and the bitmaps hold it: 0x00RRGGBB, blue in the low byte.
constexpr uint32_t Xrgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}
constexpr uint8_t Red(uint32_t c) {
    return static_cast<uint8_t>(c >> 16);
}
constexpr uint8_t Green(uint32_t c) {
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t Blue(uint32_t c) {
    return static_cast<uint8_t>(c);
}

// A picture in top-down row order, one 0xRRGGBB value per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, uint32_t fill = kBlack)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// How a drawn canvas becomes an opaque picture on the pure black key colour.
enum class Flatten {
    // Every pixel as drawn, over black (pictures that paint their own ground).
    kOpaque,
    // Untouched pixels stay pure black; drawn pixels are blended over the face colour, so the
    // anti-aliased fringe of a shape fades into the face it is shown on, not into black.
    kOverFace,
    // Two-level pictures: a pixel is either the drawn colour (coverage of half or more) or black.
    kHard,
};

// An ARGB Cairo surface with its context; text uses the B612 family that Debian ships.
class Canvas {
  public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    RgbImage Flattened(Flatten how) const;

  private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Drawing helpers shared by the painters.
void SetSource(cairo_t* cr, uint32_t colour, double alpha = 1.0);
void AddStop(cairo_pattern_t* pattern, double offset, uint32_t colour, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Selects the B612 face at the given pixel size; hard=true draws glyphs without anti-aliasing.
void SetFont(cairo_t* cr, double size, bool bold = true, bool hard = false);
// Height of a capital letter of the current font, in pixels.
double CapHeight(cairo_t* cr);
// Fills text so that the middle of its ink box is at cx and its baseline at baseline.
void TextAt(cairo_t* cr, std::string_view text, double cx, double baseline);
// Fills text letter by letter so that its ink runs from x0 to x1, with equal gaps between letters.
void TextSpread(cairo_t* cr, std::string_view text, double x0, double x1, double baseline);
// Fills text one character above the other, each centred on cx; the first cap top lies at top.
void TextStacked(cairo_t* cr, std::string_view text, double cx, double top, double pitch);

}  // namespace ehsi::art
