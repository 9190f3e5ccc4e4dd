// Median-cut palette and GIF encoding of a render's frames with giflib; used by `ehsi render`.
#include "tools/render_gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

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
        // Split the box that holds the most pixels over the widest span of colour.
        Box* widest = nullptr;
        for (Box& box : boxes) {
            if (box.cells.size() > 1 &&
                (!widest || box.population * static_cast<uint64_t>(box.range + 1) >
                                widest->population * static_cast<uint64_t>(widest->range + 1))) {
                widest = &box;
            }
        }
        if (!widest) {
            break;
        }
        const int axis = widest->longest_axis;
        std::sort(widest->cells.begin(), widest->cells.end(),
                  [axis](size_t a, size_t b) { return Channel(a, axis) < Channel(b, axis); });
        uint64_t seen = 0;
        size_t split = 1;
        for (size_t i = 0; i + 1 < widest->cells.size(); ++i) {
            seen += count.cells()[widest->cells[i]].count;
            split = i + 1;
            if (seen * 2 >= widest->population) {
                break;
            }
        }
        Box upper;
        upper.cells.assign(widest->cells.begin() + static_cast<ptrdiff_t>(split),
                           widest->cells.end());
        widest->cells.resize(split);
        Measure(count, *widest);
        Measure(count, upper);
        boxes.push_back(std::move(upper));
    }
    std::vector<uint32_t> palette;
    for (const Box& box : boxes) {
        uint64_t red = 0, green = 0, blue = 0;
        for (size_t cell : box.cells) {
            red += count.cells()[cell].red;
            green += count.cells()[cell].green;
            blue += count.cells()[cell].blue;
        }
        const uint64_t n = std::max<uint64_t>(box.population, 1);
        palette.push_back(static_cast<uint32_t>((red / n) << 16 | (green / n) << 8 | (blue / n)));
    }
    return palette;
}

bool WriteGif(const std::string& path, const std::vector<std::string>& frames, double fps,
              const ColourCount& count, std::string* error) {
    if (frames.empty()) {
        *error = "no frames for the preview";
        return false;
    }
    const std::vector<uint32_t> palette = MedianCut(count, PaletteColours);
    const std::vector<uint8_t> nearest = NearestTable(count, palette);
    GifColorType colours[256] = {};
    for (size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {.Red = static_cast<GifByteType>(palette[i] >> 16),
                      .Green = static_cast<GifByteType>(palette[i] >> 8),
                      .Blue = static_cast<GifByteType>(palette[i])};
    }

    // Opened here rather than by giflib, which would make the file readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    int status = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &status);
    if (!gif) {
        ::close(fd);
        *error = "cannot write " + path + ": " + GifErrorString(status);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = true;
    auto check = [&](int result) {
        if (ok && result != GIF_OK) {
            *error = "cannot write " + path + ": " + GifErrorString(gif->Error);
            ok = false;
        }
    };

    int width = 0;
    int height = 0;
    std::vector<uint8_t> shown;    // what the animation shows after the frames written so far
    std::vector<uint8_t> current;  // the frame being read, as palette indices
    // A frame is written once the next one is known, so that frames that change nothing only
    // lengthen the one before them.
    struct Pending {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<uint8_t> pixels;
        int delay = 0;  // centiseconds
        bool first = false;
    } pending;
    bool has_pending = false;
    auto flush = [&]() {
        if (!has_pending || !ok) {
            return;
        }
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = pending.delay;
        control.TransparentColor = pending.first ? NO_TRANSPARENT_COLOR : Transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension));
        check(EGifPutImageDesc(gif, pending.left, pending.top, pending.width, pending.height, false,
                               nullptr));
        for (int y = 0; y < pending.height && ok; ++y) {
            check(EGifPutLine(gif,
                              pending.pixels.data() + static_cast<ptrdiff_t>(y) * pending.width,
                              pending.width));
        }
        has_pending = false;
    };

    for (size_t k = 0; k < frames.size() && ok; ++k) {
        SurfacePtr surface(cairo_image_surface_create_from_png(frames[k].c_str()));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            *error = "cannot read " + frames[k];
            ok = false;
            break;
        }
        const int w = cairo_image_surface_get_width(surface.get());
        const int h = cairo_image_surface_get_height(surface.get());
        if (k == 0) {
            width = w;
            height = h;
            EGifSetGifVersion(gif, true);
            check(EGifPutScreenDesc(gif, width, height, 8, 0, map));
            // Loop for ever.
            const GifByteType loop[3] = {1, 0, 0};
            check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
            check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"));
            check(EGifPutExtensionBlock(gif, 3, loop));
            check(EGifPutExtensionTrailer(gif));
            shown.assign(static_cast<size_t>(width) * height, Transparent);
        } else if (w != width || h != height) {
            *error = frames[k] + " differs in size from the first frame";
            ok = false;
            break;
        }
        current.resize(static_cast<size_t>(width) * height);
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                current[at] = nearest[CellOf(row[x] & 0xFFFFFF)];
                if (current[at] != shown[at]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // Each frame lasts until the next one's time, rounded on the whole timeline.
        const int delay =
            static_cast<int>(std::lround((k + 1) * 100.0 / fps) - std::lround(k * 100.0 / fps));
        if (right < 0 && has_pending) {
            pending.delay += delay;
            continue;
        }
        flush();
        if (right < 0) {
            left = top = right = bottom = 0;  // a frame of one unchanged pixel keeps the timing
        }
        pending.left = left;
        pending.top = top;
        pending.width = right - left + 1;
        pending.height = bottom - top + 1;
        pending.delay = delay;
        pending.first = k == 0;
        pending.pixels.resize(static_cast<size_t>(pending.width) * pending.height);
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                const bool same = k > 0 && current[at] == shown[at];
                pending.pixels[static_cast<size_t>(y - top) * pending.width + (x - left)] =
                    same ? Transparent : current[at];
                shown[at] = current[at];
            }
        }
        has_pending = true;
    }
    flush();
    if (map) {
        GifFreeMapObject(map);
    }
    int close_status = 0;
    if (EGifCloseFile(gif, &close_status) != GIF_OK && ok) {
        *error = "cannot write " + path + ": " + GifErrorString(close_status);
        return false;
    }
    return ok;
}

}  // namespace ehsi::tools
