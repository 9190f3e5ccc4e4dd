// PNG encoding from Cairo's premultiplied pixels: rows filtered and deflated by zlib in strips on
// every processor, laid end to end as one stream; and the threads that share frames out.
#include "draw/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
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

// The rows of a surface as the PNG holds them.
struct Rows {
    const unsigned char* data;
    int stride;
    int width;
    int height;
    bool alpha;

    size_t Bytes() const { return static_cast<size_t>(width) * (alpha ? 4 : 3); }
    void Convert(int y, unsigned char* out) const {
        ConvertRow(reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride),
                   width, alpha, out);
    }
};

// Rows first to last (exclusive) filtered and deflated on their own: raw deflate ended by a sync
// flush, or by the stream's end for the last strip, so that the strips laid end to end are one
// stream; and the Adler-32 of the filtered bytes, for the stream's trailer.
struct Strip {
    int first = 0;
    int last = 0;
    std::string deflated;
    uLong adler = 1;
    bool failed = false;
};

// Each row less the one above ("Up"), run-length coded: the face is mostly flat colour, and this
// is the quickest of the filters and strategies for the smallest files but one.
void DeflateStrip(const Rows& rows, int level, bool final, Strip* strip) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        strip->failed = true;
        return;
    }
    const size_t bytes = rows.Bytes();
    std::vector<unsigned char> above(bytes, 0), row(bytes), filtered(bytes + 1);
    std::vector<unsigned char> chunk(size_t{1} << 16);
    filtered[0] = 2;  // Up
    if (strip->first > 0) {
        rows.Convert(strip->first - 1, above.data());
    }
    const auto drain = [&](int flush) {
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) {
                strip->failed = true;
                return;
            }
            strip->deflated.append(reinterpret_cast<const char*>(chunk.data()),
                                   chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (int y = strip->first; y < strip->last && !strip->failed; ++y) {
        rows.Convert(y, row.data());
        for (size_t i = 0; i < bytes; ++i) {
            filtered[i + 1] = static_cast<unsigned char>(row[i] - above[i]);
        }
        std::swap(row, above);
        strip->adler = adler32(strip->adler, filtered.data(), static_cast<uInt>(bytes + 1));
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(bytes + 1);
        drain(Z_NO_FLUSH);
    }
    if (!strip->failed) {
        drain(final ? Z_FINISH : Z_SYNC_FLUSH);
    }
    deflateEnd(&z);
}

// A chunk: its length, type and data, and the CRC of type and data.
void AppendChunk(const char type[4], const unsigned char* data, size_t length, std::string* out) {
    const auto big_endian = [out](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out->push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    big_endian(static_cast<uint32_t>(length));
    out->append(type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (length > 0) {  // zlib takes no data for the CRC's first value
        out->append(reinterpret_cast<const char*>(data), length);
        crc = crc32_z(crc, data, length);
    }
    big_endian(static_cast<uint32_t>(crc));
}

// Strips of about this many pixels are deflated at once on the processors there are: a 2x
// screen's frame (1000 px) takes four. The strips depend on the width alone, so a frame's bytes
// are the same on any machine.
constexpr int StripPixels = 1 << 18;

bool Encode(cairo_surface_t* surface, int level, bool alpha, std::string* out, std::string* error) {
    const Rows rows{.data = cairo_image_surface_get_data(surface),
                    .stride = cairo_image_surface_get_stride(surface),
                    .width = cairo_image_surface_get_width(surface),
                    .height = cairo_image_surface_get_height(surface),
                    .alpha = alpha};
    if (rows.width <= 0 || rows.height <= 0) {
        *error = "an image without pixels";
        return false;
    }
    const int strip_rows = std::max(1, StripPixels / rows.width);
    std::vector<Strip> strips((rows.height + strip_rows - 1) / strip_rows);
    for (size_t i = 0; i < strips.size(); ++i) {
        strips[i].first = static_cast<int>(i) * strip_rows;
        strips[i].last = std::min(rows.height, strips[i].first + strip_rows);
    }
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        for (size_t i; (i = next++) < strips.size();) {
            DeflateStrip(rows, level, i + 1 == strips.size(), &strips[i]);
        }
    };
    std::vector<std::thread> helpers;
    const size_t threads = std::min<size_t>(strips.size(), std::thread::hardware_concurrency());
    for (size_t i = 1; i < threads; ++i) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }

    static constexpr unsigned char Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint32_t width = static_cast<uint32_t>(rows.width);
    const uint32_t height = static_cast<uint32_t>(rows.height);
    const unsigned char header[13] = {static_cast<unsigned char>(width >> 24),
                                      static_cast<unsigned char>(width >> 16),
                                      static_cast<unsigned char>(width >> 8),
                                      static_cast<unsigned char>(width),
                                      static_cast<unsigned char>(height >> 24),
                                      static_cast<unsigned char>(height >> 16),
                                      static_cast<unsigned char>(height >> 8),
                                      static_cast<unsigned char>(height),
                                      8,                                          // bits a channel
                                      static_cast<unsigned char>(alpha ? 6 : 2),  // RGBA or RGB
                                      0,
                                      0,
                                      0};  // deflate, adaptive filters, not interlaced
    size_t deflated = 0;
    uLong adler = 1;
    for (const Strip& strip : strips) {
        if (strip.failed) {
            *error = "the PNG encoder failed (no memory?)";
            return false;
        }
        deflated += strip.deflated.size();
        adler =
            adler32_combine(adler, strip.adler,
                            static_cast<z_off_t>((strip.last - strip.first) * (rows.Bytes() + 1)));
    }
    // The zlib stream: its header (deflate, 32 KB window, the fastest level), the strips, and the
    // Adler-32 of everything they hold.
    std::string stream;
    stream.reserve(deflated + 6);
    stream.push_back(0x78);
    stream.push_back(0x01);
    for (const Strip& strip : strips) {
        stream += strip.deflated;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        stream.push_back(static_cast<char>((adler >> shift) & 0xFF));
    }
    out->reserve(out->size() + stream.size() + 64);
    out->append(reinterpret_cast<const char*>(Signature), sizeof Signature);
    AppendChunk("IHDR", header, sizeof header, out);
    AppendChunk("IDAT", reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), out);
    AppendChunk("IEND", nullptr, 0, out);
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
