// PNG files from Cairo image surfaces, deflated by zlib at a fast level in strips on every
// processor, and a writer that encodes frames on several threads while the caller draws the next
// ones.
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ehsi::draw {

// What a picture's transparent pixels become in its PNG.
enum class PngAlpha {
    Kept,       // RGBA (not premultiplied) unless every pixel is opaque, then RGB
    OverBlack,  // RGB: the picture as it shows over black
};

// Encodes an ARGB32 or RGB24 surface as PNG, appended to out. Level is zlib's, 1 (fastest) to 9.
// False and a reason on failure.
bool EncodeSurfacePng(cairo_surface_t* surface, int level, PngAlpha alpha, std::string* out,
                      std::string* error);

// Writes a surface as a PNG file, alpha kept. False and a reason naming the path on failure.
bool WriteSurfacePng(cairo_surface_t* surface, const std::string& path, int level,
                     std::string* error);

// Encodes surfaces given to Write on its own threads, in any order; Finish waits for all of them.
// Each surface is held (a reference) until written, so the caller may let its frame go at once.
// A file appears under its name only when whole: it is written as NAME.part and renamed.
class ParallelPngWriter {
  public:
    // Threads: how many encode at once; 0 takes one per processor.
    explicit ParallelPngWriter(unsigned threads = 0, int level = 1);
    ~ParallelPngWriter();  // finishes what was given
    ParallelPngWriter(const ParallelPngWriter&) = delete;
    ParallelPngWriter& operator=(const ParallelPngWriter&) = delete;

    // Queues the surface; waits first while more than two per thread are waiting. False, with the
    // reason, once an earlier file has failed: nothing more is queued then.
    bool Write(cairo_surface_t* surface, std::string path, std::string* error);
    // Waits until every surface given is written. False and the first failure's reason if any
    // failed.
    bool Finish(std::string* error);
    // The time the threads have spent encoding and writing, added up.
    double busy_seconds() const;

  private:
    struct Job {
        cairo_surface_t* surface;
        std::string path;
    };
    void Work();

    int level_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::string first_error_;
    double busy_seconds_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace ehsi::draw
