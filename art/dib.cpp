// The generator's bitmaps written and read back through the renderer's codec, so that the two
// cannot disagree on the format; files read and written whole.
#include "art/dib.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "draw/dib.h"

namespace ehsi::art {

// Refuses zero or negative sizes and a negative palette size without calling the codec. Those
// cases, like a codec that returns no bytes, all leave bytes empty and reach the single throw
// below.
std::vector<uint8_t> EncodeBmp(const IndexedImage& image, int palette_size) {
    std::vector<uint8_t> bytes;
    if (image.width > 0 && image.height > 0 && palette_size >= 0) {
        // Widths and heights are cast to unsigned only after the check above has shown they are
        // positive.
        bytes = draw::EncodeDibFile({.width = static_cast<uint32_t>(image.width),
                                     .height = static_cast<uint32_t>(image.height),
                                     .indices = image.indices,
                                     .palette = image.palette},
                                    static_cast<size_t>(palette_size));
    }
    if (bytes.empty()) {
        throw std::invalid_argument("palette does not fit the stated palette size");
    }
    return bytes;
}

RgbImage DecodeBmp(const std::vector<uint8_t>& bytes) {
    draw::Picture picture;
    std::string error;
    if (!draw::DecodeDib(bytes, &picture, &error)) {
        throw std::runtime_error("bitmap file: " + error);
    }
    // The image is sized from the decoded header first, then its pixel buffer is replaced by the
    // decoded pixels, which are moved rather than copied.
    RgbImage out(static_cast<int>(picture.width), static_cast<int>(picture.height));
    out.pixels = std::move(picture.pixels);
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Reads the whole stream to end of file; a file that opens but is empty gives an empty vector,
    // not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc replaces any existing file. Open and write failures are both caught by the one stream
    // check after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace ehsi::art
