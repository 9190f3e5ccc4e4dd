// The animated preview of a render: a median-cut palette of every frame's colours, and the GIF
// written with giflib, each frame only the rectangle that changed.
#include "tools/render_gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace ehsi::tools {

namespace {

constexpr uint8_t Transparent = 255;
constexpr size_t PaletteColours = 255;  // the last index marks pixels that did not change

size_t CellOf(uint32_t rgb) {
    return ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F);
}

int Channel(size_t cell, int axis) {
    return static_cast<int>((cell >> (10 - 5 * axis)) & 0x1F);
}

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct Box {
    std::vector<size_t> cells;
    uint64_t population = 0;
    int longest_axis = 0;
    int range = 0;
};

void Measure(const ColourCount& count, Box& box) {
    int low[3] = {31, 31, 31};
    int high[3] = {0, 0, 0};
    box.population = 0;
    for (size_t cell : box.cells) {
        box.population += count.cells()[cell].count;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], Channel(cell, axis));
            high[axis] = std::max(high[axis], Channel(cell, axis));
        }
    }
    box.range = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (high[axis] - low[axis] > box.range) {
            box.range = high[axis] - low[axis];
            box.longest_axis = axis;
        }
    }
}

// The palette entry nearest to every cell, by the cell's mean colour where it has pixels.
std::vector<uint8_t> NearestTable(const ColourCount& count, const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> table(count.cells().size());
    for (size_t cell = 0; cell < table.size(); ++cell) {
        const ColourCount::Cell& c = count.cells()[cell];
        int rgb[3];
        for (int axis = 0; axis < 3; ++axis) {
            rgb[axis] = Channel(cell, axis) * 8 + 4;
        }
        if (c.count > 0) {
            rgb[0] = static_cast<int>(c.red / c.count);
            rgb[1] = static_cast<int>(c.green / c.count);
            rgb[2] = static_cast<int>(c.blue / c.count);
        }
        int best = 0;
        int best_distance = 1 << 30;
        for (size_t i = 0; i < palette.size(); ++i) {
            const int dr = rgb[0] - static_cast<int>((palette[i] >> 16) & 0xFF);
            const int dg = rgb[1] - static_cast<int>((palette[i] >> 8) & 0xFF);
            const int db = rgb[2] - static_cast<int>(palette[i] & 0xFF);
            const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (distance < best_distance) {
                best_distance = distance;
                best = static_cast<int>(i);
            }
        }
        table[cell] = static_cast<uint8_t>(best);
    }
    return table;
}

// The box to split next: the one that holds the most pixels over the widest span of colour;
// null when every box is a single cell.
Box* Widest(std::vector<Box>& boxes) {
    Box* widest = nullptr;
    for (Box& box : boxes) {
        if (box.cells.size() > 1 &&
            (!widest || box.population * static_cast<uint64_t>(box.range + 1) >
                            widest->population * static_cast<uint64_t>(widest->range + 1))) {
            widest = &box;
        }
    }
    return widest;
}

// Splits the box at the median pixel along its longest axis; returns the upper half.
Box Split(const ColourCount& count, Box& box) {
    const int axis = box.longest_axis;
    std::sort(box.cells.begin(), box.cells.end(),
              [axis](size_t a, size_t b) { return Channel(a, axis) < Channel(b, axis); });
    uint64_t seen = 0;
    size_t split = 1;
    for (size_t i = 0; i + 1 < box.cells.size(); ++i) {
        seen += count.cells()[box.cells[i]].count;
        split = i + 1;
        if (seen * 2 >= box.population) {
            break;
        }
    }
    Box upper;
    upper.cells.assign(box.cells.begin() + static_cast<ptrdiff_t>(split), box.cells.end());
    box.cells.resize(split);
    Measure(count, box);
    Measure(count, upper);
    return upper;
}

// The mean colour of a box's pixels, as 0x00RRGGBB.
uint32_t MeanColour(const ColourCount& count, const Box& box) {
    uint64_t red = 0, green = 0, blue = 0;
    for (size_t cell : box.cells) {
        red += count.cells()[cell].red;
        green += count.cells()[cell].green;
        blue += count.cells()[cell].blue;
    }
    const uint64_t n = std::max<uint64_t>(box.population, 1);
    return static_cast<uint32_t>((red / n) << 16 | (green / n) << 8 | (blue / n));
}

// A rectangle of pixels, edges included; empty when right < 0.
struct Rect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

// A frame written once the next one is known.
struct HeldFrame {
    Rect box;
    std::vector<uint8_t> pixels;
    int delay = 0;  // centiseconds
    bool first = false;
};

// One preview file being written with giflib: its palette, and the picture the animation shows
// after the frames written so far. A frame is held until the next one is known, so that frames
// that change nothing only lengthen the one before them. The first failure is kept in `error`.
class GifEncoder {
  public:
    GifEncoder(std::string path, double fps, std::string* error)
        : path_(std::move(path)), fps_(fps), error_(error) {}
    // Opens the file with one palette cut from the counted colours.
    bool Open(const ColourCount& count);
    // Frame k, a PNG file; false once anything failed.
    bool Add(size_t k, const std::string& png);
    // Writes the held frame and closes the file; false when anything failed.
    bool Close();

  private:
    bool Check(int result);
    bool Refuse(const std::string& message);
    void Start(int width, int height);
    Rect Map(cairo_surface_t* surface);
    void Hold(size_t k, Rect box, int delay);
    void Flush();

    std::string path_;
    double fps_;
    std::string* error_;
    std::vector<uint8_t> nearest_;  // the palette index of every colour cell
    GifFileType* gif_ = nullptr;
    ColorMapObject* map_ = nullptr;
    bool ok_ = true;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> shown_;    // what the animation shows after the frames written so far
    std::vector<uint8_t> current_;  // the frame being read, as palette indices
    HeldFrame held_;
    bool holding_ = false;
};

bool GifEncoder::Open(const ColourCount& count) {
    const std::vector<uint32_t> palette = MedianCut(count, PaletteColours);
    nearest_ = NearestTable(count, palette);
    GifColorType colours[256] = {};
    for (size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {.Red = static_cast<GifByteType>(palette[i] >> 16),
                      .Green = static_cast<GifByteType>(palette[i] >> 8),
                      .Blue = static_cast<GifByteType>(palette[i])};
    }
    // Opened here rather than by giflib, which would make the file readable by its owner only.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        return Refuse("cannot write " + path_ + ": " + std::strerror(errno));
    }
    int status = 0;
    gif_ = EGifOpenFileHandle(fd, &status);
    if (!gif_) {
        ::close(fd);
        return Refuse("cannot write " + path_ + ": " + GifErrorString(status));
    }
    map_ = GifMakeMapObject(256, colours);
    return true;
}

bool GifEncoder::Check(int result) {
    if (ok_ && result != GIF_OK) {
        *error_ = "cannot write " + path_ + ": " + GifErrorString(gif_->Error);
        ok_ = false;
    }
    return ok_;
}

bool GifEncoder::Refuse(const std::string& message) {
    *error_ = message;
    ok_ = false;
    return false;
}

// The screen, the palette and the loop, before the first frame.
void GifEncoder::Start(int width, int height) {
    width_ = width;
    height_ = height;
    EGifSetGifVersion(gif_, true);
    Check(EGifPutScreenDesc(gif_, width, height, 8, 0, map_));
    // Loop for ever.
    const GifByteType loop[3] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"));
    Check(EGifPutExtensionBlock(gif_, 3, loop));
    Check(EGifPutExtensionTrailer(gif_));
    shown_.assign(static_cast<size_t>(width) * height, Transparent);
}

// The frame as palette indices in current_; returns the box of the pixels that differ from what
// the animation shows.
Rect GifEncoder::Map(cairo_surface_t* surface) {
    current_.resize(static_cast<size_t>(width_) * height_);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Rect box{.left = width_, .top = height_, .right = -1, .bottom = -1};
    for (int y = 0; y < height_; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            const size_t at = static_cast<size_t>(y) * width_ + x;
            current_[at] = nearest_[CellOf(row[x] & 0xFFFFFF)];
            if (current_[at] != shown_[at]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

bool GifEncoder::Add(size_t k, const std::string& png) {
    SurfacePtr surface(cairo_image_surface_create_from_png(png.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return Refuse("cannot read " + png);
    }
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    if (k == 0) {
        Start(width, height);
    } else if (width != width_ || height != height_) {
        return Refuse(png + " differs in size from the first frame");
    }
    Rect changed = Map(surface.get());
    // Each frame lasts until the next one's time, rounded on the whole timeline.
    const int delay =
        static_cast<int>(std::lround((k + 1) * 100.0 / fps_) - std::lround(k * 100.0 / fps_));
    if (changed.right < 0 && holding_) {
        held_.delay += delay;
        return ok_;
    }
    Flush();
    if (changed.right < 0) {
        changed = {.left = 0, .top = 0, .right = 0, .bottom = 0};  // one unchanged pixel
    }
    Hold(k, changed, delay);
    return ok_;
}

// Keeps the changed box of the frame, unchanged pixels transparent but in the first frame.
void GifEncoder::Hold(size_t k, Rect box, int delay) {
    held_.box = box;
    held_.delay = delay;
    held_.first = k == 0;
    const int width = box.right - box.left + 1;
    held_.pixels.resize(static_cast<size_t>(width) * (box.bottom - box.top + 1));
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            const size_t at = static_cast<size_t>(y) * width_ + x;
            const bool same = k > 0 && current_[at] == shown_[at];
            held_.pixels[static_cast<size_t>(y - box.top) * width + (x - box.left)] =
                same ? Transparent : current_[at];
            shown_[at] = current_[at];
        }
    }
    holding_ = true;
}

void GifEncoder::Flush() {
    if (!holding_ || !ok_) {
        return;
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = held_.delay;
    control.TransparentColor = held_.first ? NO_TRANSPARENT_COLOR : Transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    const int width = held_.box.right - held_.box.left + 1;
    const int height = held_.box.bottom - held_.box.top + 1;
    Check(EGifPutImageDesc(gif_, held_.box.left, held_.box.top, width, height, false, nullptr));
    for (int y = 0; y < height && ok_; ++y) {
        Check(EGifPutLine(gif_, held_.pixels.data() + static_cast<ptrdiff_t>(y) * width, width));
    }
    holding_ = false;
}

bool GifEncoder::Close() {
    Flush();
    if (map_) {
        GifFreeMapObject(map_);
        map_ = nullptr;
    }
    int close_status = 0;
    if (EGifCloseFile(gif_, &close_status) != GIF_OK && ok_) {
        Refuse("cannot write " + path_ + ": " + GifErrorString(close_status));
    }
    gif_ = nullptr;
    return ok_;
}

}  // namespace

void ColourCount::Add(cairo_surface_t* frame) {
    cairo_surface_flush(frame);
    const int width = cairo_image_surface_get_width(frame);
    const int height = cairo_image_surface_get_height(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    const unsigned char* data = cairo_image_surface_get_data(frame);
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = row[x] & 0xFFFFFF;
            Cell& cell = cells_[CellOf(rgb)];
            ++cell.count;
            cell.red += (rgb >> 16) & 0xFF;
            cell.green += (rgb >> 8) & 0xFF;
            cell.blue += rgb & 0xFF;
        }
    }
}

std::vector<uint32_t> MedianCut(const ColourCount& count, size_t size) {
    std::vector<Box> boxes(1);
    for (size_t cell = 0; cell < count.cells().size(); ++cell) {
        if (count.cells()[cell].count > 0) {
            boxes[0].cells.push_back(cell);
        }
    }
    if (boxes[0].cells.empty()) {
        return {0};
    }
    Measure(count, boxes[0]);
    while (boxes.size() < size) {
        Box* widest = Widest(boxes);
        if (!widest) {
            break;
        }
        Box upper = Split(count, *widest);
        boxes.push_back(std::move(upper));
    }
    std::vector<uint32_t> palette;
    for (const Box& box : boxes) {
        palette.push_back(MeanColour(count, box));
    }
    return palette;
}

bool WriteGif(const std::string& path, const std::vector<std::string>& frames, double fps,
              const ColourCount& count, std::string* error) {
    if (frames.empty()) {
        *error = "no frames for the preview";
        return false;
    }
    GifEncoder encoder(path, fps, error);
    if (!encoder.Open(count)) {
        return false;
    }
    for (size_t k = 0; k < frames.size() && encoder.Add(k, frames[k]); ++k) {
    }
    return encoder.Close();
}

}  // namespace ehsi::tools
