// PNG encoding with libpng from Cairo's premultiplied pixels, and the threads that share it out.
#include "draw/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace ehsi::draw {

namespace {

bool AllOpaque(const unsigned char* data, int stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

// One row of 0xAARRGGBB premultiplied pixels as RGB or RGBA bytes, alpha divided out.
void ConvertRow(const uint32_t* row, int width, bool alpha, unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        uint32_t a = alpha ? p >> 24 : 0xFF;
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 0xFF && a != 0) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        *out++ = static_cast<unsigned char>(r);
        *out++ = static_cast<unsigned char>(g);
        *out++ = static_cast<unsigned char>(b);
        if (alpha) {
            *out++ = static_cast<unsigned char>(a);
        }
    }
}

void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// libpng reports errors by a long jump back into the function that set it; the message is kept.
void OnError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool Encode(cairo_surface_t* surface, int level, bool alpha, std::string* out, std::string* error) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row(static_cast<size_t>(width) * (alpha ? 4 : 3));
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "no memory for the PNG encoder";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, Flush);
    png_set_compression_level(png, level);
    // Each byte less the one above, run-length coded: the face is mostly flat colour, and this is
    // the quickest of the filters and strategies for the smallest files but one.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        ConvertRow(reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride),
                   width, alpha, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool WriteFile(const std::string& path, const std::string& bytes, std::string* error) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0 || std::fclose(file.release()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Whole or not at all: the file takes its name once written, and a failed one leaves nothing.
bool WriteWhole(cairo_surface_t* surface, const std::string& path, int level, std::string* error) {
    const std::string part = path + ".part";
    std::error_code fs_error;
    if (!WriteSurfacePng(surface, part, level, error)) {
        std::filesystem::remove(part, fs_error);
        return false;
    }
    std::filesystem::rename(part, path, fs_error);
    if (fs_error) {
        *error = "cannot write " + path + ": " + fs_error.message();
        std::filesystem::remove(part, fs_error);
        return false;
    }
    return true;
}

}  // namespace

bool EncodeSurfacePng(cairo_surface_t* surface, int level, PngAlpha alpha, std::string* out,
                      std::string* error) {
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        *error = "not an image of 32-bit pixels";
        return false;
    }
    cairo_surface_flush(surface);
    const bool keep_alpha =
        alpha == PngAlpha::Kept && format == CAIRO_FORMAT_ARGB32 &&
        !AllOpaque(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                   cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    return Encode(surface, level, keep_alpha, out, error);
}

bool WriteSurfacePng(cairo_surface_t* surface, const std::string& path, int level,
                     std::string* error) {
    std::string bytes;
    std::string why;
    if (!EncodeSurfacePng(surface, level, PngAlpha::Kept, &bytes, &why)) {
        *error = "cannot write " + path + ": " + why;
        return false;
    }
    return WriteFile(path, bytes, error);
}

ParallelPngWriter::ParallelPngWriter(unsigned threads, int level) : level_(level) {
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Work(); });
    }
}

ParallelPngWriter::~ParallelPngWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool ParallelPngWriter::Write(cairo_surface_t* surface, std::string path, std::string* error) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.size() <= 2 * threads_.size(); });
    if (!first_error_.empty()) {
        *error = first_error_;
        return false;
    }
    jobs_.push_back({.surface = cairo_surface_reference(surface), .path = std::move(path)});
    changed_.notify_all();
    return true;
}

double ParallelPngWriter::busy_seconds() const {
    std::lock_guard lock(mutex_);
    return busy_seconds_;
}

bool ParallelPngWriter::Finish(std::string* error) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.empty() && busy_ == 0; });
    if (!first_error_.empty()) {
        *error = first_error_;
        return false;
    }
    return true;
}

// Takes jobs until the writer stops with none left.
void ParallelPngWriter::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        const bool written = WriteWhole(job.surface, job.path, level_, &error);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        cairo_surface_destroy(job.surface);
        lock.lock();
        busy_seconds_ += took.count();
        if (!written && first_error_.empty()) {
            first_error_ = error;
        }
        --busy_;
        changed_.notify_all();
    }
}

}  // namespace ehsi::draw
