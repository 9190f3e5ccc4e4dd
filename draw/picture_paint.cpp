// Prepared pictures, window masks, and painting a turned picture only where its visible tiles reach.
#include "draw/picture_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ehsi::draw {

namespace {

// Fine tiles keep a thin needle turned at any angle from dragging in the empty picture around it;
// a picture that would need many of them (a card full of marks) takes coarser ones, since every
// box costs pixman a set-up of its own.
constexpr int FineTile = 8;
constexpr int CoarseTile = 16;
constexpr size_t MostFineTiles = 128;

bool TileVisible(const Picture& picture, bool transparent, int x0, int y0, int x1, int y1) {
    if (!transparent) {
        return true;
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != PureBlack) {
                return true;
            }
        }
    }
    return false;
}

struct Bounds {
    double left = HUGE_VAL;
    double top = HUGE_VAL;
    double right = -HUGE_VAL;
    double bottom = -HUGE_VAL;

    void Add(const cairo_matrix_t& matrix, double x, double y) {
        cairo_matrix_transform_point(&matrix, &x, &y);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    // The device pixels whose centres may lie within the bounds, within limit.
    cairo_rectangle_int_t Pixels(const cairo_rectangle_int_t& limit) const {
        const int x0 = std::max(limit.x, static_cast<int>(std::floor(left)));
        const int y0 = std::max(limit.y, static_cast<int>(std::floor(top)));
        const int x1 = std::min(limit.x + limit.width, static_cast<int>(std::ceil(right)));
        const int y1 = std::min(limit.y + limit.height, static_cast<int>(std::ceil(bottom)));
        return {.x = x0, .y = y0, .width = std::max(0, x1 - x0), .height = std::max(0, y1 - y0)};
    }
};

// The frame, cut down to the mask's box when there is one.
cairo_rectangle_int_t Limit(cairo_t* cr, const DeviceMask* mask) {
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_rectangle_int_t limit{.x = 0,
                                .y = 0,
                                .width = cairo_image_surface_get_width(target),
                                .height = cairo_image_surface_get_height(target)};
    if (mask) {
        const int x1 = std::min(limit.width, mask->box.x + mask->box.width);
        const int y1 = std::min(limit.height, mask->box.y + mask->box.height);
        limit.x = std::max(0, mask->box.x);
        limit.y = std::max(0, mask->box.y);
        limit.width = std::max(0, x1 - limit.x);
        limit.height = std::max(0, y1 - limit.y);
    }
    return limit;
}

// The device boxes that the picture's visible tiles reach through the filter: a device pixel
// takes its colour from the picture pixels whose centres lie within a pixel of where its own centre
// lands (bilinear, which Cairo's good filter is down to three quarters of the size), or within the
// width of a shrunk pixel. Device is the user-to-device matrix of the picture's pixels.
void ReachedBoxes(const PreparedPicture& picture, const cairo_matrix_t& device,
                  const cairo_rectangle_int_t& limit, pixman_region32_t* region) {
    const double scale =
        std::min(std::hypot(device.xx, device.yx), std::hypot(device.xy, device.yy));
    const double reach = scale > 0.75 ? 1.0 : 1.0 + std::ceil(scale > 0 ? 1.0 / scale : 1.0);
    for (const PreparedPicture::Tile& tile : picture.visible_tiles()) {
        Bounds bounds;
        bounds.Add(device, tile.x0 - reach, tile.y0 - reach);
        bounds.Add(device, tile.x1 + reach, tile.y0 - reach);
        bounds.Add(device, tile.x0 - reach, tile.y1 + reach);
        bounds.Add(device, tile.x1 + reach, tile.y1 + reach);
        const cairo_rectangle_int_t box = bounds.Pixels(limit);
        if (box.width > 0 && box.height > 0) {
            pixman_region32_union_rect(region, region, box.x, box.y,
                                       static_cast<unsigned>(box.width),
                                       static_cast<unsigned>(box.height));
        }
    }
}

// Has pixman sample the picture where the inverse of its device matrix takes each frame pixel.
void Sample(pixman_image_t* image, const cairo_matrix_t& inverse, pixman_filter_t filter) {
    pixman_f_transform to_picture{};
    to_picture.m[0][0] = inverse.xx;
    to_picture.m[0][1] = inverse.xy;
    to_picture.m[0][2] = inverse.x0;
    to_picture.m[1][0] = inverse.yx;
    to_picture.m[1][1] = inverse.yy;
    to_picture.m[1][2] = inverse.y0;
    to_picture.m[2][2] = 1.0;
    pixman_transform transform;
    pixman_transform_from_pixman_f_transform(&transform, &to_picture);
    pixman_image_set_transform(image, &transform);
    pixman_image_set_filter(image, filter, nullptr, 0);
}

// The turned picture resampled by pixman, box by box, straight into the frame: a clip of many
// boxes would send every box through Cairo's slowest compositing path.
void PaintTurned(cairo_t* cr, const PreparedPicture& picture, double x, double y,
                 pixman_filter_t filter, const DeviceMask* mask) {
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    cairo_matrix_translate(&device, x, y);
    cairo_matrix_t inverse = device;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    pixman_region32_t region;
    pixman_region32_init(&region);
    ReachedBoxes(picture, device, Limit(cr, mask), &region);
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region, &count);
    cairo_surface_t* target = cairo_get_target(cr);
    if (count > 0) {
        cairo_surface_flush(target);
        pixman_image_t* frame = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, cairo_image_surface_get_width(target),
            cairo_image_surface_get_height(target),
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target)),
            cairo_image_surface_get_stride(target));
        Sample(picture.image(), inverse, filter);
        pixman_image_t* coverage = mask ? mask->image.get() : nullptr;
        for (int i = 0; i < count; ++i) {
            const pixman_box32_t& box = boxes[i];
            pixman_image_composite32(PIXMAN_OP_OVER, picture.image(), coverage, frame, box.x1,
                                     box.y1, mask ? box.x1 - mask->box.x : 0,
                                     mask ? box.y1 - mask->box.y : 0, box.x1, box.y1,
                                     box.x2 - box.x1, box.y2 - box.y1);
        }
        pixman_image_unref(frame);
        const pixman_box32_t* extents = pixman_region32_extents(&region);
        cairo_surface_mark_dirty_rectangle(target, extents->x1, extents->y1,
                                           extents->x2 - extents->x1, extents->y2 - extents->y1);
    }
    pixman_region32_fini(&region);
}

}  // namespace

PreparedPicture::PreparedPicture(const Picture& picture, bool transparent)
    : width_(static_cast<int>(picture.width)), height_(static_cast<int>(picture.height)) {
    surface_.reset(cairo_image_surface_create(
        transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width_, height_));
    unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            const uint32_t rgb = picture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            // Premultiplied: a transparent pixel is all zero.
            row[x] = transparent && rgb == PureBlack ? 0 : 0xFF000000 | rgb;
        }
    }
    cairo_surface_mark_dirty(surface_.get());
    image_ = pixman_image_create_bits(transparent ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, width_,
                                      height_, reinterpret_cast<uint32_t*>(data), stride);
    for (const int size : {FineTile, CoarseTile}) {
        tiles_.clear();
        for (int y0 = 0; y0 < height_; y0 += size) {
            for (int x0 = 0; x0 < width_; x0 += size) {
                const int x1 = std::min(x0 + size, width_);
                const int y1 = std::min(y0 + size, height_);
                if (TileVisible(picture, transparent, x0, y0, x1, y1)) {
                    tiles_.push_back({.x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1});
                }
            }
        }
        if (tiles_.size() <= MostFineTiles) {
            break;
        }
    }
}

PreparedPicture::~PreparedPicture() {
    pixman_image_unref(image_);
}

DeviceMask MakeWindowMask(cairo_t* cr, double x, double y, double width, double height,
                          double centre_x, double centre_y, double radius) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    Bounds bounds;
    bounds.Add(matrix, x, y);
    bounds.Add(matrix, x + width, y);
    bounds.Add(matrix, x, y + height);
    bounds.Add(matrix, x + width, y + height);
    DeviceMask mask;
    mask.box =
        bounds.Pixels({.x = -(1 << 20), .y = -(1 << 20), .width = 1 << 21, .height = 1 << 21});
    mask.surface.reset(
        cairo_image_surface_create(CAIRO_FORMAT_A8, mask.box.width, mask.box.height));
    cairo_t* m = cairo_create(mask.surface.get());
    cairo_translate(m, -mask.box.x, -mask.box.y);
    cairo_transform(m, &matrix);
    cairo_rectangle(m, x, y, width, height);
    cairo_clip(m);
    if (radius > 0) {
        cairo_arc(m, centre_x, centre_y, radius, 0, 2 * std::numbers::pi);
        cairo_clip(m);
    }
    cairo_paint(m);
    cairo_destroy(m);
    cairo_surface_flush(mask.surface.get());
    mask.image.reset(pixman_image_create_bits(
        PIXMAN_a8, mask.box.width, mask.box.height,
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(mask.surface.get())),
        cairo_image_surface_get_stride(mask.surface.get())));
    return mask;
}

void PaintPicture(cairo_t* cr, const PreparedPicture& picture, double x, double y,
                  cairo_filter_t filter, const DeviceMask* mask) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const double scale =
        std::min(std::hypot(matrix.xx, matrix.yx), std::hypot(matrix.xy, matrix.yy));
    const bool turned = matrix.xy != 0.0 || matrix.yx != 0.0;
    // Cairo's good filter is bilinear from three quarters of the size up.
    if (turned && (filter == CAIRO_FILTER_NEAREST || scale > 0.75)) {
        return PaintTurned(
            cr, picture, x, y,
            filter == CAIRO_FILTER_NEAREST ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, mask);
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, picture.surface(), x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    if (mask) {
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, mask->surface.get(), mask->box.x, mask->box.y);
    } else {
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

}  // namespace ehsi::draw
