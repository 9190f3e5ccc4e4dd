// Pictures made ready for Cairo once: surfaces in its native premultiplied format that know which of
// their tiles hold visible pixels, so that a turned picture is resampled only where it can show, and
// window masks drawn once per size instead of a clip rasterized for every frame.
#pragma once

#include <cairo.h>
#include <pixman.h>

#include <memory>
#include <vector>

#include "draw/dib.h"

namespace ehsi::draw {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// A picture in Cairo's ARGB32 (premultiplied) or RGB24 format.
class PreparedPicture {
  public:
    // Transparent: pure black pixels become transparent; otherwise every pixel is opaque.
    PreparedPicture(const Picture& picture, bool transparent);
    ~PreparedPicture();
    PreparedPicture(const PreparedPicture&) = delete;
    PreparedPicture& operator=(const PreparedPicture&) = delete;

    cairo_surface_t* surface() const { return surface_.get(); }
    // The same pixels as pixman sees them, for turned paints.
    pixman_image_t* image() const { return image_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The square tiles, in the picture's pixels, that hold at least one pixel that is not
    // transparent.
    struct Tile {
        int x0, y0, x1, y1;
    };
    const std::vector<Tile>& visible_tiles() const { return tiles_; }

  private:
    SurfacePtr surface_;
    pixman_image_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<Tile> tiles_;
};

struct PixmanRelease {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};

// Coverage in device pixels, drawn once: where a sprite's window lets its picture through.
struct DeviceMask {
    SurfacePtr surface;                                    // A8
    std::unique_ptr<pixman_image_t, PixmanRelease> image;  // the same coverage for pixman
    cairo_rectangle_int_t box{};  // where it lies on the frame, in device pixels
};

// The window of a sprite: the rectangle x, y, width, height of the user space in effect, cut down
// to the disc about centre_x, centre_y when radius is above 0, drawn with the transformation in
// effect on cr, exactly as a clip to that rectangle and that arc would cover the pixels.
DeviceMask MakeWindowMask(cairo_t* cr, double x, double y, double width, double height,
                          double centre_x, double centre_y, double radius);

// Paints the picture with its top-left corner at x, y of the current user space through the
// filter. A turned picture is resampled by pixman straight into the frame, only on the device
// pixels that its visible tiles can reach, ignoring Cairo's clip; anything else is painted by Cairo
// over its clip. With a mask, the paint goes through the mask's coverage.
void PaintPicture(cairo_t* cr, const PreparedPicture& picture, double x, double y,
                  cairo_filter_t filter, const DeviceMask* mask);

}  // namespace ehsi::draw
