// Reads and writes the 8-bit palettized device-independent bitmaps the gauge's artwork is made of;
// used by the renderer and the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ehsi::host {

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

// Encodes a picture of at most 256 colours as a bitmap file (file header, information header,
// palette, bottom-up rows). Returns an empty vector when the picture has more colours.
std::vector<uint8_t> EncodeDibFile(const Picture& picture);

}  // namespace ehsi::host
