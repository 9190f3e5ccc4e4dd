// Encoder and decoder of the generator's 8-bit .bmp files (file header + headerless DIB).
#include "art/dib.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ehsi::art {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    if (at + 4 > in.size()) {
        throw std::runtime_error("bitmap file is truncated");
    }
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) |
           (static_cast<uint32_t>(in[at + 3]) << 24);
}

uint32_t Get16(const std::vector<uint8_t>& in, size_t at) {
    return Get32(in, at) & 0xFFFF;
}

size_t RowStride(int width) {
    return (static_cast<size_t>(width) + 3) & ~size_t{3};
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const IndexedImage& image, int palette_size) {
    if (palette_size < static_cast<int>(image.palette.size()) || palette_size > 256) {
        throw std::invalid_argument("palette does not fit the stated palette size");
    }
    const size_t stride = RowStride(image.width);
    const size_t pixel_bytes = stride * image.height;
    const size_t offset = kFileHeaderSize + kInfoHeaderSize + 4 * static_cast<size_t>(palette_size);
    std::vector<uint8_t> out;
    out.reserve(offset + pixel_bytes);

    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(offset + pixel_bytes));
    Put32(out, 0);  // two reserved words
    Put32(out, static_cast<uint32_t>(offset));

    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(image.height));  // positive: rows stored bottom-up
    Put16(out, 1);                                    // planes
    Put16(out, 8);                                    // bits per pixel
    Put32(out, 0);                                    // no compression
    Put32(out, static_cast<uint32_t>(pixel_bytes));
    Put32(out, 0);  // horizontal resolution
    Put32(out, 0);  // vertical resolution
    Put32(out, palette_size == 256 ? 0 : static_cast<uint32_t>(palette_size));
    Put32(out, 0);  // every colour is important

    for (int i = 0; i < palette_size; ++i) {
        const uint32_t c = i < static_cast<int>(image.palette.size()) ? image.palette[i] : 0;
        out.push_back(Blue(c));
        out.push_back(Green(c));
        out.push_back(Red(c));
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const auto row = image.indices.begin() + static_cast<ptrdiff_t>(y) * image.width;
        out.insert(out.end(), row, row + image.width);
        out.resize(out.size() + stride - image.width, 0);
    }
    return out;
}

RgbImage DecodeBmp(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
        throw std::runtime_error("not a bitmap file");
    }
    const size_t offset = Get32(bytes, 10);
    const size_t info = kFileHeaderSize;
    const auto width = static_cast<int32_t>(Get32(bytes, info + 4));
    const auto height = static_cast<int32_t>(Get32(bytes, info + 8));
    if (Get32(bytes, info) != kInfoHeaderSize || width <= 0 || height <= 0 ||
        Get16(bytes, info + 14) != 8 || Get32(bytes, info + 16) != 0) {
        throw std::runtime_error("not an uncompressed bottom-up 8-bit bitmap");
    }
    const uint32_t used = Get32(bytes, info + 32);
    const size_t palette_size = used == 0 ? 256 : used;
    const size_t stride = RowStride(width);
    if (offset != info + kInfoHeaderSize + 4 * palette_size ||
        bytes.size() < offset + stride * height) {
        throw std::runtime_error("bitmap file is truncated");
    }
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y) {
        const size_t row = offset + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t entry = info + kInfoHeaderSize + 4 * static_cast<size_t>(bytes[row + x]);
            if (bytes[row + x] >= palette_size) {
                throw std::runtime_error("pixel index outside the palette");
            }
            out.at(x, y) = Xrgb(bytes[entry + 2], bytes[entry + 1], bytes[entry]);
        }
    }
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace ehsi::art
