// The frame's pixels row by row into libpng at zlib's fastest level with the Sub filter, which
// keeps a gauge's large flat areas small at a fraction of the default level's time.
#include "serve/frame_png.h"

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace ehsi::tools {

namespace {

void AppendData(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// libpng reports errors by longjmp; the message is kept for the caller.
void OnError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// One row of native-endian 0xAARRGGBB pixels as R, G, B bytes.
void ToRgb(const uint8_t* row, int width, uint8_t* rgb) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(row);
    for (int x = 0; x < width; ++x) {
        const uint32_t pixel = pixels[x];
        rgb[3 * x] = static_cast<uint8_t>(pixel >> 16);
        rgb[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
        rgb[3 * x + 2] = static_cast<uint8_t>(pixel);
    }
}

}  // namespace

bool EncodeFramePng(cairo_surface_t* surface, std::string* out, std::string* error) {
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        *error = "the frame is not an image of 32-bit pixels";
        return false;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "no memory for the PNG encoder";
        return false;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendData, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        ToRgb(data + static_cast<ptrdiff_t>(y) * stride, width, rgb.data());
        png_write_row(png, rgb.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace ehsi::tools
