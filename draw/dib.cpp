// Decoding and encoding of 8-bit device-independent bitmaps: the artwork generator writes them, the
// renderer loads them and the tests make pictures with them.
#include "draw/dib.h"

#include <fstream>
#include <iterator>
#include <map>

namespace ehsi::draw {

namespace {

// The file header is 14 bytes and the information header at least 40; longer information headers
// are accepted and skipped by their size field.
constexpr size_t FileHeaderSize = 14;
constexpr size_t InfoHeaderSize = 40;
// Sides above this are refused, which keeps width times rows and the stride products far below any
// size_t overflow.
constexpr uint32_t LargestSide = 16384;

uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
    // Fields are little-endian, lowest byte first.
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

size_t RowStride(uint32_t width) {
    // Rows are padded to a multiple of four bytes: a width of 5 gives 8, and 8 stays 8.
    return (size_t{width} + 3) & ~size_t{3};
}

bool Fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

}  // namespace

bool DecodeDib(std::span<const uint8_t> bytes, Picture* picture, std::string* error) {
    // Where the DIB starts, and where the file header says the pixels are (0: right after the
    // palette, as in a resource).
    size_t dib = 0;
    size_t pixels_at = 0;
    // A leading "BM" marks a file; without it the bytes are read as a resource DIB starting at
    // offset 0.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        if (bytes.size() < FileHeaderSize + InfoHeaderSize) {
            return Fail(error, "truncated bitmap file header");
        }
        dib = FileHeaderSize;
        pixels_at = Read32(bytes, 10);
    }
    if (bytes.size() < dib + InfoHeaderSize) {
        return Fail(error, "truncated bitmap information header");
    }
    const uint32_t header_size = Read32(bytes, dib);
    // The size must cover the 40 bytes of fields read here and fit in the data; the palette starts
    // right after it, however long it is.
    if (header_size < InfoHeaderSize || header_size > bytes.size() - dib) {
        return Fail(error, "bad information header size " + std::to_string(header_size));
    }
    const int32_t width = static_cast<int32_t>(Read32(bytes, dib + 4));
    const int32_t height = static_cast<int32_t>(Read32(bytes, dib + 8));
    const uint16_t planes = Read16(bytes, dib + 12);
    const uint16_t bits = Read16(bytes, dib + 14);
    const uint32_t compression = Read32(bytes, dib + 16);
    const uint32_t colours_used = Read32(bytes, dib + 32);
    if (planes != 1 || bits != 8 || compression != 0) {
        return Fail(error, "not an uncompressed 8-bit bitmap (planes " + std::to_string(planes) +
                               ", bits " + std::to_string(bits) + ", compression " +
                               std::to_string(compression) + ")");
    }
    // A negative height means rows stored top-down; rows is an int64 so that negating INT32_MIN
    // cannot overflow.
    const bool top_down = height < 0;
    const int64_t rows = top_down ? -int64_t{height} : int64_t{height};
    if (width <= 0 || rows == 0 || width > int32_t{LargestSide} || rows > LargestSide) {
        return Fail(error,
                    "bad bitmap size " + std::to_string(width) + " x " + std::to_string(height));
    }
    if (colours_used > 256) {
        return Fail(error, "palette of " + std::to_string(colours_used) + " colours");
    }
    // Zero colours used means the full 256 entries an 8-bit picture can index.
    const size_t palette_size = colours_used == 0 ? 256 : colours_used;
    const size_t palette_at = dib + header_size;
    // palette_at cannot exceed the data, because header_size was bounded above, so this
    // subtraction cannot wrap.
    if (bytes.size() - palette_at < palette_size * 4) {
        return Fail(error, "truncated palette");
    }
    if (pixels_at == 0) {
        pixels_at = palette_at + palette_size * 4;
    }
    const size_t stride = RowStride(static_cast<uint32_t>(width));
    // The pixels may not start inside the palette or past the end, and the size test subtracts
    // only after that bound holds; width 5 with 3 rows needs 8 * 3 = 24 bytes from pixels_at.
    if (pixels_at < palette_at + palette_size * 4 || pixels_at > bytes.size() ||
        bytes.size() - pixels_at < stride * static_cast<size_t>(rows)) {
        return Fail(error, "truncated pixel data");
    }
    std::vector<uint32_t> palette(palette_size);
    for (size_t i = 0; i < palette_size; ++i) {
        const size_t at = palette_at + i * 4;
        // Each entry is stored blue, green, red, reserved, and is packed here as 0x00RRGGBB with
        // the reserved byte dropped.
        palette[i] = (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 1]} << 8) | bytes[at];
    }
    Picture out;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(rows);
    out.pixels.resize(size_t{out.width} * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Bottom-up data stores the top row last: with 3 rows, output row 0 reads stored row 2.
        const uint32_t stored_row = top_down ? y : out.height - 1 - y;
        const size_t row_at = pixels_at + size_t{stored_row} * stride;
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint8_t index = bytes[row_at + x];
            // A palette shorter than 256 entries can be indexed past its end; any such pixel
            // rejects the whole picture.
            if (index >= palette_size) {
                return Fail(error, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                       " uses palette entry " + std::to_string(index) + " of " +
                                       std::to_string(palette_size));
            }
            out.pixels[size_t{y} * out.width + x] = palette[index];
        }
    }
    *picture = std::move(out);
    return true;
}

bool ReadDibFile(const std::string& path, Picture* picture, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Fail(error, "cannot open " + path);
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (!DecodeDib(bytes, picture, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeDibFile(const IndexedPicture& picture, size_t palette_size) {
    // Failing input yields an empty vector rather than a partial file.
    if (picture.palette.size() > palette_size || palette_size > 256 ||
        picture.indices.size() != size_t{picture.width} * picture.height) {
        return {};
    }
    const size_t stride = RowStride(picture.width);
    const size_t pixels_at = FileHeaderSize + InfoHeaderSize + palette_size * 4;
    const size_t total = pixels_at + stride * picture.height;
    std::vector<uint8_t> out;
    out.reserve(total);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(total));
    Put32(out, 0);  // two reserved words
    Put32(out, static_cast<uint32_t>(pixels_at));
    Put32(out, InfoHeaderSize);
    Put32(out, picture.width);
    Put32(out, picture.height);  // positive: rows stored bottom-up
    Put16(out, 1);               // planes
    Put16(out, 8);               // bits per pixel
    Put32(out, 0);               // no compression
    Put32(out, static_cast<uint32_t>(stride * picture.height));
    Put32(out, 0);  // horizontal resolution
    Put32(out, 0);  // vertical resolution
    // Zero stands for 256 here, the same reading the decoder applies.
    Put32(out, palette_size == 256 ? 0 : static_cast<uint32_t>(palette_size));
    Put32(out, 0);  // every colour is important
    for (size_t i = 0; i < palette_size; ++i) {
        // 0x00RRGGBB is stored as blue, green, red, 0
        Put32(out, i < picture.palette.size() ? picture.palette[i] & 0xFFFFFF : 0);
    }
    // Rows go out from the last to the first, which is bottom-up storage under the positive
    // height, and each is padded with zeros to the stride.
    for (uint32_t row = picture.height; row-- > 0;) {
        const auto first = picture.indices.begin() + static_cast<ptrdiff_t>(row) * picture.width;
        out.insert(out.end(), first, first + picture.width);
        out.resize(out.size() + stride - picture.width, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeDibFile(const Picture& picture) {
    // Colours take indices in the order they first appear; a 257th distinct colour makes the
    // result empty.
    std::map<uint32_t, uint8_t> index_of;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices;
    indices.reserve(picture.pixels.size());
    for (uint32_t colour : picture.pixels) {
        auto found = index_of.find(colour);
        if (found == index_of.end()) {
            if (palette.size() == 256) {
                return {};
            }
            found = index_of.emplace(colour, static_cast<uint8_t>(palette.size())).first;
            palette.push_back(colour);
        }
        indices.push_back(found->second);
    }
    // The palette size passed is exactly the number of colours found, so a 3-colour picture gets a
    // 3-entry palette and colours-used 3.
    return EncodeDibFile(
        {.width = picture.width, .height = picture.height, .indices = indices, .palette = palette},
        palette.size());
}

}  // namespace ehsi::draw
