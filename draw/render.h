// Draws the gauge as the host substitute's last update pass left it, under the host's failures,
// with Cairo, at any size; used by the render command, the bench page and the tests.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "draw/dib.h"
#include "host/host.h"
#include "draw/picture_paint.h"
#include "host/view.h"

namespace ehsi::draw {

// The pictures of the gauge by artwork id, read from a folder of `<hexid>.bmp` files (1010.bmp
// for id 0x1010; 0x1010.bmp is accepted too) as the simulator reads them from the module.
class Artwork {
  public:
    explicit Artwork(std::string folder) : folder_(std::move(folder)) {}

    // The picture, loaded on first use; null when the folder has none or it cannot be read
    // (error() then says why).
    const Picture* Find(uint32_t id);
    const std::string& folder() const { return folder_; }
    const std::string& error() const { return error_; }

  private:
    std::string folder_;
    std::string error_;
    std::map<uint32_t, std::unique_ptr<Picture>> pictures_;  // null: tried and missing
};

// Frames are written fast: level 1 takes a quarter of the time of the default for files a fifth
// larger.
inline constexpr int FastPngLevel = 1;

// A drawn image: owns a Cairo image surface (ARGB32).
class Frame {
  public:
    Frame() = default;
    explicit Frame(cairo_surface_t* surface) : surface_(surface) {}

    cairo_surface_t* surface() const { return surface_.get(); }
    int width() const;
    int height() const;
    // The pixel at x, y as 0x00RRGGBB (the frames are opaque).
    uint32_t Pixel(int x, int y) const;
    // A PNG file at zlib's fastest level, RGB when the frame is opaque.
    bool WritePng(const std::string& path, std::string* error) const;

  private:
    struct Release {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    std::unique_ptr<cairo_surface_t, Release> surface_;
};

struct RenderOptions {
    int size = 0;  // width and height in pixels; 0 draws at the design size
};

// The disc of a sprite's mask picture: the box of its pixels that are not pure black, in the
// picture's coordinates (pixel x spans x to x + 1).
struct MaskDisc {
    bool found = false;
    double centre_x = 0;
    double centre_y = 0;
    double radius = 0;
};
MaskDisc FindMaskDisc(const Picture& mask);

class Renderer {
  public:
    explicit Renderer(Artwork& artwork);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws every element of the chain, bottom to top, as the last update pass left it. The next
    // Draw draws into the same pixels once the caller has let this frame go; a frame still held
    // (or referenced) keeps its own.
    Frame Draw(const host::Host& host, const RenderOptions& options);
    // Draws what a view shows, for a gauge of the given design size, size pixels square (0 draws
    // at the design size).
    Frame Draw(const host::GaugeView& view, double design, int size);

    // The font family the readouts are drawn in: the element's face when it is installed,
    // otherwise the fallback.
    const std::string& FontFor(const std::string& face);

  private:
    struct Sized;
    struct Surfaces;
    struct TextRun;
    // How many frame sizes keep their base and windows.
    static constexpr size_t KeptSizes = 2;
    const PreparedPicture* Prepared(uint32_t artwork, bool transparent);
    Sized& SizedFor(int size, double design);
    bool CopyBase(const host::GaugeView& view, Sized& sized, double scale, cairo_surface_t* frame);
    void DrawElement(cairo_t* cr, const host::ElementView& element, size_t index, double scale,
                     int size);
    void DrawPicture(cairo_t* cr, const host::ElementView& element, uint32_t artwork, double dx,
                     double dy, double scale);
    void DrawPicture(cairo_t* cr, const host::ElementView& element, uint32_t artwork, double dx,
                     double dy, double scale, bool transparent);
    void DrawNeedle(cairo_t* cr, const host::ElementView& element, double scale);
    const DeviceMask* SpriteWindow(cairo_t* cr, const ElementHeader& header, MaskDisc* disc);
    void DrawSprite(cairo_t* cr, const host::ElementView& element, double scale);
    void DrawString(cairo_t* cr, const host::ElementView& element, TextRun& run, int size);
    void SetReadoutFont(cairo_t* cr, const StringElement& string, TextRun& run, int size);
    static void PlaceGlyphs(cairo_t* cr, const StringElement& string, const std::string& text,
                            TextRun& run);

    Artwork& artwork_;
    std::unique_ptr<Surfaces> surfaces_;
    std::map<std::string, std::string> fonts_;
    host::GaugeView view_;  // reused from frame to frame
};

inline constexpr const char* FallbackFont = "B612 Mono";

// Frees the font caches that Cairo and fontconfig keep for the life of the process, so that a
// leak checker finds none at exit. Call it last, when nothing draws any more.
void ReleaseFontCaches();

}  // namespace ehsi::draw
