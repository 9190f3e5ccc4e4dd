// Reads and writes the 8-bit palettized device-independent bitmaps the gauge's artwork is made of:
// the one codec of the format, for the artwork generator that writes them, the renderer that reads
// them and the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ehsi::draw {

// A decoded picture: one 0x00RRGGBB value per pixel, rows from the top down.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

// Pure black, the colour the artwork leaves outside its shapes.
inline constexpr uint32_t PureBlack = 0x000000;

// Decodes a bitmap as a file holds it (the 14-byte "BM" file header, then the DIB) or as a
// resource holds it (the DIB alone, starting with its 40-byte information header). Only
// uncompressed 8-bit pictures are accepted; every size and offset is checked against the data.
bool DecodeDib(std::span<const uint8_t> bytes, Picture* picture, std::string* error);

bool ReadDibFile(const std::string& path, Picture* picture, std::string* error);

// A picture as palette indices, rows from the top down, with its palette of 0x00RRGGBB colours.
struct IndexedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> indices;
    std::span<const uint32_t> palette;
};

// Encodes an indexed picture as a bitmap file: the 14-byte file header, the 40-byte information
// header, palette_size palette entries (blue, green, red, 0; those beyond the picture's own colours
// zero), then the rows bottom-up, each padded to 4 bytes. Returns an empty vector when the palette
// does not fit in palette_size entries or palette_size is above 256, or when the indices do not
// cover the picture.
std::vector<uint8_t> EncodeDibFile(const IndexedPicture& picture, size_t palette_size);

// Encodes a picture of at most 256 colours as a bitmap file, its palette the colours in the order
// they first appear. Returns an empty vector when the picture has more colours.
std::vector<uint8_t> EncodeDibFile(const Picture& picture);

}  // namespace ehsi::draw
