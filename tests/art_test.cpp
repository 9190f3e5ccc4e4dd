// Reads the generated gauge bitmaps back with its own decoder and checks format, colours and
// shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "art/catalogue.h"

#ifndef EHSI_ART_DIR
#error "EHSI_ART_DIR must name the folder of generated bitmaps"
#endif

namespace {

// The bitmaps as the gauge needs them: id, size, palette entries, distinct colours in the pixels.
struct Expected {
    // The resource id that FindBitmap takes; PathOf also writes it in hex as the file name.
    uint32_t id;
    int width;
    int height;
    // Palette entries written after the two headers, which fixes the pixel offset at 14 + 40 + 4 *
    // palette; 256 entries are stored as zero in the header's colours-used field.
    int palette;
    // Distinct RGB values among the pixels, so it can be below palette when entries go unused or
    // repeat a colour.
    int used;
};

// Must hold exactly one row per catalogue bitmap, checked against kBitmapCount; each row is
// compared with both FindBitmap's record and the file on disk.
constexpr Expected kExpected[] = {
    {0x1000, 325, 325, 256, 256}, {0x1010, 256, 256, 131, 130}, {0x1011, 254, 256, 130, 2},
    {0x1020, 125, 214, 24, 19},   {0x1030, 12, 33, 256, 2},     {0x1040, 256, 256, 3, 2},
    {0x1041, 256, 256, 130, 2},   {0x1050, 255, 43, 14, 6},     {0x1060, 241, 43, 10, 4},
    {0x1070, 22, 114, 255, 255},  {0x1071, 22, 114, 255, 255},  {0x1080, 21, 7, 3, 1},
    {0x1100, 31, 162, 256, 1},    {0x1110, 14, 60, 4, 2},       {0x1111, 14, 60, 17, 2},
    {0x1112, 14, 60, 18, 2},      {0x1113, 14, 60, 18, 2},      {0x1114, 14, 60, 18, 2},
    {0x1115, 14, 60, 17, 2},      {0x1116, 14, 60, 19, 2},      {0x1200, 40, 20, 4, 2},
    {0x1201, 40, 20, 17, 2},      {0x1202, 40, 20, 3, 2},       {0x1210, 7, 21, 3, 1},
    {0x1220, 16, 44, 6, 5},       {0x1221, 16, 44, 6, 5},       {0x1240, 50, 16, 194, 83},
    {0x1241, 50, 16, 194, 54},    {0x1250, 124, 20, 56, 55},
};

// Colours are 0xRRGGBB, the form Entry builds from a palette entry, and the tests compare pixels
// to them exactly.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kFace = 0x080808;
// One step above pure black in each channel, so Lit counts mask pixels as drawn while RowRuns
// still tells them from the black around them.
constexpr uint32_t kMask = 0x010101;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kOrange = 0xFF8000;
constexpr uint32_t kRed = 0xFE0101;

// Little-endian, as in the BMP headers; at() throws on a short file, so a truncated bitmap fails
// the test instead of reading past the end.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // Bytes 45 01 00 00 give 0x0145, that is 325.
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// A file that cannot be opened gives an empty vector, which Load turns into a zero-sized Bmp that
// the size assertions reject.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// %x writes lowercase hex with no prefix, so 0x1020 becomes "/1020.bmp"; the 16-byte buffer holds
// a slash, eight digits, ".bmp" and the terminator.
std::string PathOf(const std::string& dir, uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "/%x.bmp", id);
    return dir + name;
}

// A .bmp file (14-byte file header, 40-byte info header, palette, bottom-up 8-bit rows).
struct Bmp {
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
    int palette_entries = 0;

    // The header fields are read only when the file holds both headers (54 bytes): width at offset
    // 18, height at 22, colours used at 46, where 0 means the full 256 of an 8-bit palette.
    static Bmp Load(uint32_t id) {
        Bmp bmp;
        bmp.bytes = Bytes(PathOf(EHSI_ART_DIR, id));
        if (bmp.bytes.size() >= 54) {
            bmp.width = static_cast<int32_t>(U32(bmp.bytes, 18));
            bmp.height = static_cast<int32_t>(U32(bmp.bytes, 22));
            const uint32_t clr_used = U32(bmp.bytes, 46);
            bmp.palette_entries = clr_used == 0 ? 256 : static_cast<int>(clr_used);
        }
        return bmp;
    }
    // Rows are padded to a multiple of four bytes: width 325 gives 328, 254 gives 256, 22 gives
    // 24.
    size_t Stride() const { return (static_cast<size_t>(width) + 3) / 4 * 4; }
    // The file header's offset of the pixel data, read from the file rather than computed, so
    // Index follows whatever the header says.
    size_t PixelOffset() const { return U32(bytes, 10); }
    // Palette index at (x, y), y counted from the top: the file stores the bottom row first.
    uint8_t Index(int x, int y) const {
        // With height 214, y = 0 reads stored row 213 and y = 213 reads stored row 0; at() makes
        // any coordinate past the data throw.
        return bytes.at(PixelOffset() + Stride() * static_cast<size_t>(height - 1 - y) + x);
    }
    // Palette entries start right after the 54 header bytes and are stored blue, green, red,
    // reserved, so the bytes are reordered into 0xRRGGBB.
    uint32_t Entry(int i) const {
        const size_t at = 54 + 4 * static_cast<size_t>(i);
        return (bytes.at(at + 2) << 16) | (bytes.at(at + 1) << 8) | bytes.at(at);
    }
    uint32_t Pixel(int x, int y) const { return Entry(Index(x, y)); }
    // Anything but pure black counts as drawn, including kMask and kFace.
    bool Lit(int x, int y) const { return Pixel(x, y) != kBlack; }
};

// Weights 3, 6 and 1 sum to 10, so the result runs from 0 to 2550 and a tenth of it is a 0 to 255
// brightness: kFace gives 80, kWhite 2550.
int Luma(uint32_t c) {
    return ((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF);
}
bool Bright(uint32_t c, int level = 150) {
    // With the default level the threshold is 1500: kGreen (1530) and kOrange (1533) pass, kRed
    // (769) does not.
    return Luma(c) >= level * 10;
}

// Runs of true values in a row or column, as [first, last] pairs.
std::vector<std::pair<int, int>> Runs(const std::vector<bool>& v) {
    // A run opens where true follows false or starts the vector, and every further true extends
    // the last run: {F, T, T, F, T} gives {1, 2} and {4, 4}; no true values give no runs.
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        if (v[i] && (i == 0 || !v[i - 1])) {
            runs.push_back({i, i});
        }
        if (v[i]) {
            runs.back().second = i;
        }
    }
    return runs;
}

// Exact colour match, so shades of the colour are not counted.
std::vector<std::pair<int, int>> RowRuns(const Bmp& b, int y, uint32_t colour) {
    std::vector<bool> v(b.width);
    for (int x = 0; x < b.width; ++x) {
        v[x] = b.Pixel(x, y) == colour;
    }
    return Runs(v);
}

// Any non-black pixel counts, whatever its colour.
std::vector<std::pair<int, int>> LitColumnRuns(const Bmp& b, int x) {
    std::vector<bool> v(b.height);
    for (int y = 0; y < b.height; ++y) {
        v[y] = b.Lit(x, y);
    }
    return Runs(v);
}

using Spans = std::vector<std::pair<int, int>>;

TEST(ArtFiles, HeadersPalettesAndColourCounts) {
    // Checked first, so a bitmap added to the catalogue without a row here fails before the loop.
    ASSERT_EQ(std::size(kExpected), ehsi::art::kBitmapCount);
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << e.id);
        const ehsi::art::BitmapInfo* info = ehsi::art::FindBitmap(e.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->width, e.width);
        EXPECT_EQ(info->height, e.height);
        EXPECT_EQ(info->palette_size, e.palette);
        EXPECT_EQ(info->colours_used, e.used);

        const Bmp b = Bmp::Load(e.id);
        ASSERT_GE(b.bytes.size(), 54u);
        // Stride and offset are worked out here from the expected numbers, apart from Bmp's
        // header-driven methods: for 0x1020, width 125 gives stride 128, 24 entries give offset
        // 150, and the file must be 150 + 128 * 214 = 27542 bytes.
        const size_t stride = (static_cast<size_t>(e.width) + 3) / 4 * 4;
        const size_t offset = 14 + 40 + 4 * static_cast<size_t>(e.palette);
        EXPECT_EQ(b.bytes[0], 'B');
        EXPECT_EQ(b.bytes[1], 'M');
        // The file header's size field must equal the real length of the file.
        EXPECT_EQ(U32(b.bytes, 2), b.bytes.size());
        EXPECT_EQ(b.bytes.size(), offset + stride * e.height);
        EXPECT_EQ(U32(b.bytes, 6), 0u);
        EXPECT_EQ(U32(b.bytes, 10), offset);
        // 40 is the info header's own size; planes 1, 8 bits per pixel and compression 0 follow.
        EXPECT_EQ(U32(b.bytes, 14), 40u);
        EXPECT_EQ(static_cast<int32_t>(U32(b.bytes, 18)), e.width);
        EXPECT_EQ(static_cast<int32_t>(U32(b.bytes, 22)), e.height);  // positive: bottom-up
        EXPECT_EQ(U16(b.bytes, 26), 1u);
        EXPECT_EQ(U16(b.bytes, 28), 8u);
        EXPECT_EQ(U32(b.bytes, 30), 0u);
        // The colours-used field is zero exactly when the palette is full.
        EXPECT_EQ(U32(b.bytes, 46), e.palette == 256 ? 0u : static_cast<uint32_t>(e.palette));
        // Repeats the size check as an assertion because the padding loop below indexes bytes with
        // unchecked operator[].
        ASSERT_EQ(b.bytes.size(), offset + stride * e.height);

        for (int i = 0; i < e.palette; ++i) {
            // The fourth byte of each palette entry is the reserved one and must be zero.
            EXPECT_EQ(b.bytes[54 + 4 * i + 3], 0) << "palette entry " << i;
        }
        std::set<uint32_t> colours;
        bool indices_in_palette = true;
        bool padding_zero = true;
        for (int y = 0; y < e.height; ++y) {
            for (int x = 0; x < e.width; ++x) {
                // An index past the palette is recorded as a failure and kept out of the colour
                // set, since Entry would read pixel bytes as palette.
                if (b.Index(x, y) >= e.palette) {
                    indices_in_palette = false;
                } else {
                    colours.insert(b.Pixel(x, y));
                }
            }
            // Padding is checked in stored row order; every row is visited, so the order makes no
            // difference.
            for (size_t x = e.width; x < stride; ++x) {
                padding_zero = padding_zero && b.bytes[offset + stride * y + x] == 0;
            }
        }
        EXPECT_TRUE(indices_in_palette);
        EXPECT_TRUE(padding_zero);
        EXPECT_EQ(colours.size(), static_cast<size_t>(e.used));
    }
}

TEST(ArtFiles, BackgroundHasBlackCutCornersGreyBezelAndFace) {
    const Bmp b = Bmp::Load(0x1000);
    // The cut corners are pure black right up to the bezel's slanted edge.
    for (auto [x, y] : {std::pair{0, 0},
                        {324, 0},
                        {0, 324},
                        {324, 324},
                        {10, 10},
                        {314, 10},
                        {10, 314},
                        {314, 314},
                        {20, 0},
                        {0, 20}}) {
        EXPECT_EQ(b.Pixel(x, y), kBlack) << x << "," << y;
    }
    // No other pixel is pure black, so the bezel and face are drawn whole.
    int black = 0;
    int face = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            black += b.Pixel(x, y) == kBlack;
            face += b.Pixel(x, y) == kFace;
        }
    }
    // The bound is 1248 pixels (4 * 288 + 96), so pure black may fill the corners and nothing much
    // besides.
    EXPECT_LT(black, 4 * 24 * 24 / 2 + 4 * 24);
    // Between 78% and 86% of the 105625 pixels, roughly 82400 to 90800, must be exactly the face
    // colour.
    const double face_share = static_cast<double>(face) / (325.0 * 325.0);
    EXPECT_GT(face_share, 0.78);
    EXPECT_LT(face_share, 0.86);
    // Face from about 15 pixels inside each edge; the bezel round it is grey.
    for (auto [x, y] : {std::pair{100, 100},
                        {230, 230},
                        {16, 164},
                        {308, 200},
                        {164, 16},
                        {200, 100},
                        {100, 240}}) {
        EXPECT_EQ(b.Pixel(x, y), kFace) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{5, 40}, {319, 280}, {280, 5}, {40, 318}}) {
        const uint32_t c = b.Pixel(x, y);
        EXPECT_NE(c, kBlack);
        EXPECT_NE(c, kFace);
        // Bezel samples must be neither black nor face and lie between brightness 25 and 140 (luma
        // 250 to 1400).
        EXPECT_GT(Luma(c), 25 * 10) << x << "," << y;
        EXPECT_LT(Luma(c), 140 * 10) << x << "," << y;
    }
    // Lubber mark and aircraft symbol are white on the face, centred over the needles' pivot.
    EXPECT_TRUE(Bright(b.Pixel(164, 31)));
    EXPECT_TRUE(Bright(b.Pixel(164, 163)));
    EXPECT_TRUE(Bright(b.Pixel(156, 164)));
    EXPECT_TRUE(Bright(b.Pixel(172, 164)));
}

TEST(ArtFiles, CompassRoseIsCentredWithNorthAtTheTop) {
    const Bmp b = Bmp::Load(0x1010);
    int min_x = b.width, max_x = -1, min_y = b.height, max_y = -1;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (b.Lit(x, y)) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    // The bounding box of drawn pixels must be centred on 127 with a half-extent of about 122,
    // that is spanning about columns and rows 5 to 249.
    EXPECT_NEAR((min_x + max_x) / 2.0, 127.0, 0.5);
    EXPECT_NEAR((min_y + max_y) / 2.0, 127.0, 0.5);
    EXPECT_NEAR((max_x - min_x) / 2.0, 122.0, 1.0);
    EXPECT_NEAR((max_y - min_y) / 2.0, 122.0, 1.0);
    EXPECT_FALSE(b.Lit(127, 127));  // the rose's face is transparent

    // The 0-degree tick runs down column 127 from the rim, and is longer than the 5-degree one.
    const auto tick_length = [&](double degrees) {
        // Walks inward from radius 121 to 91 along the ray at the given angle clockwise from up, y
        // growing downward, counting bright pixels until the first dark one; the 127.5 puts the
        // start on a pixel centre, so at 0 degrees and radius 121 it samples (127, 6).
        const double a = degrees * 3.14159265358979 / 180.0;
        int n = 0;
        for (double d = 121; d > 90; d -= 1) {
            const int x = static_cast<int>(std::floor(127.5 + d * std::sin(a)));
            const int y = static_cast<int>(std::floor(127.5 - d * std::cos(a)));
            if (!Bright(b.Pixel(x, y))) {
                break;
            }
            ++n;
        }
        return n;
    };
    // Both the 0- and 90-degree ticks must be at least 8 pixels long, and longer than the ticks 5
    // degrees after them.
    EXPECT_GE(tick_length(0), 8);
    EXPECT_GE(tick_length(90), 8);
    EXPECT_LT(tick_length(5), tick_length(0));
    EXPECT_LT(tick_length(95), tick_length(90));

    // Below the top tick stands an upright N: centred, with full-height strokes at both sides.
    int lx = b.width, rx = -1, ty = b.height, by = -1;
    // The letter is searched for in a window of columns 110 to 145 and rows 22 to 49, below the
    // top tick.
    for (int y = 22; y < 50; ++y) {
        for (int x = 110; x < 146; ++x) {
            if (Bright(b.Pixel(x, y))) {
                lx = std::min(lx, x);
                rx = std::max(rx, x);
                ty = std::min(ty, y);
                by = std::max(by, y);
            }
        }
    }
    ASSERT_LT(lx, rx);
    EXPECT_NEAR((lx + rx) / 2.0, 127.0, 1.0);
    const int h = by - ty + 1;
    EXPECT_GE(h, 9);
    // Returns the most bright pixels any one column in [from, to] has over the letter's rows, so a
    // slanted stroke cannot pass as a side stroke.
    const auto stroke = [&](int from, int to) {
        int best = 0;
        for (int x = from; x <= to; ++x) {
            int lit = 0;
            for (int y = ty; y <= by; ++y) {
                lit += Bright(b.Pixel(x, y));
            }
            best = std::max(best, lit);
        }
        return best;
    };
    // Integer arithmetic: a letter 10 rows tall needs 9 bright pixels in one column near each
    // edge.
    EXPECT_GE(stroke(lx, lx + 2), h * 9 / 10);
    EXPECT_GE(stroke(rx - 2, rx), h * 9 / 10);
}

TEST(ArtFiles, CoursePointerCrossTailAndDotsAroundThePivot) {
    const Bmp b = Bmp::Load(0x1020);
    for (int y = 0; y < b.height; ++y) {
        Spans expected;
        // The shaft is columns 58 to 63 in three row bands, the crossbar widens to columns 50 to
        // 71 in rows 13 to 19, and every other row, including the gap around the dots, must have
        // no green at all.
        if ((y >= 1 && y <= 12) || (y >= 20 && y <= 43) || (y >= 187 && y <= 212)) {
            expected = {{58, 63}};
        } else if (y >= 13 && y <= 19) {
            expected = {{50, 71}};
        }
        EXPECT_EQ(RowRuns(b, y, kGreen), expected) << "row " << y;
    }
    // Rows 44..186 hold nothing but the four dots, in rows 112..118.
    double cx[4] = {};
    double cy[4] = {};
    int n[4] = {};
    // Leftmost columns of the four dot windows, each seven pixels wide; the windows do not
    // overlap.
    const int first[4] = {6, 32, 84, 109};
    for (int y = 44; y <= 186; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (!b.Lit(x, y)) {
                continue;
            }
            // Any drawn pixel outside rows 112 to 118 or outside every window stops the test.
            ASSERT_TRUE(y >= 112 && y <= 118) << x << "," << y;
            int dot = -1;
            for (int d = 0; d < 4; ++d) {
                dot = (x >= first[d] && x <= first[d] + 6) ? d : dot;
            }
            ASSERT_NE(dot, -1) << x << "," << y;
            // Centroids are weighted by luma, so faint edge pixels pull less than the dot's white
            // core.
            const double w = Luma(b.Pixel(x, y));
            cx[dot] += w * x;
            cy[dot] += w * y;
            n[dot] += static_cast<int>(w);
        }
    }
    for (int d = 0; d < 4; ++d) {
        ASSERT_GT(n[d], 0);
        // Each dot must centre within 0.05 pixel of its window's middle column and of row 115.
        EXPECT_NEAR(cx[d] / n[d], first[d] + 3, 0.05);
        EXPECT_NEAR(cy[d] / n[d], 115, 0.05);
        EXPECT_EQ(b.Pixel(first[d] + 3, 115), kWhite);
    }
    // The pivot (61, 115) is midway between the inner two dots.
    EXPECT_NEAR((cx[1] / n[1] + cx[2] / n[2]) / 2, 61.0, 0.05);
}

TEST(ArtFiles, HeadingBugBlocksAndNotch) {
    const Bmp b = Bmp::Load(0x1030);
    for (int y = 0; y < b.height; ++y) {
        const Spans runs = RowRuns(b, y, kOrange);
        // The bug is two orange blocks, rows 1 to 13 and 19 to 31, each a single 11-pixel run;
        // rows 14 to 18 form the notch and hold no orange.
        const bool block = (y >= 1 && y <= 13) || (y >= 19 && y <= 31);
        if (block) {
            ASSERT_EQ(runs.size(), 1u) << "row " << y;
            EXPECT_EQ(runs[0].second - runs[0].first + 1, 11) << "row " << y;
        } else {
            EXPECT_TRUE(runs.empty()) << "row " << y;
        }
    }
}

TEST(ArtFiles, DeviationBarAndMaskDiscs) {
    const Bmp bar = Bmp::Load(0x1040);
    for (int y = 0; y < bar.height; ++y) {
        // The bar is green only in columns 125 to 130 and rows 60 to 195.
        const Spans expected = y >= 60 && y <= 195 ? Spans{{125, 130}} : Spans{};
        EXPECT_EQ(RowRuns(bar, y, kGreen), expected) << "row " << y;
    }
    struct Disc {
        uint32_t id;
        int diameter;
        int centre_x;
        int centre_y;
    };
    // For the even diameter 182 the mask rows run from 37 to 218, so their midpoint is 127.5, half
    // a row off the odd disc's centre of 127.
    for (const Disc& d : {Disc{0x1011, 245, 127, 127}, Disc{0x1041, 182, 127, 127}}) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << d.id);
        const Bmp b = Bmp::Load(d.id);
        int widest = 0;
        int first_row = -1;
        int last_row = -1;
        for (int y = 0; y < b.height; ++y) {
            const Spans runs = RowRuns(b, y, kMask);
            // Each row may hold at most one mask run, so the disc has no holes or second pieces.
            ASSERT_LE(runs.size(), 1u);
            if (!runs.empty()) {
                widest = std::max(widest, runs[0].second - runs[0].first + 1);
                first_row = first_row < 0 ? y : first_row;
                last_row = y;
                // Every other pixel of the row is pure black.
                EXPECT_EQ(RowRuns(b, y, kBlack).size(), 2u);
            }
        }
        EXPECT_EQ(widest, d.diameter);
        EXPECT_EQ(last_row - first_row + 1, d.diameter);
        EXPECT_NEAR((first_row + last_row) / 2.0, d.centre_y + (d.diameter % 2 ? 0 : 0.5), 0.01);
        EXPECT_EQ(b.Pixel(d.centre_x, d.centre_y), kMask);
        EXPECT_EQ(b.Pixel(0, 0), kBlack);
    }
}

TEST(ArtFiles, BearingPointersHaveHeadAtRightTailAtLeftAndNothingBetween) {
    struct Pointer {
        uint32_t id;
        uint32_t colour;
        int tail_bars;
        int tip_strokes;
    };
    for (const Pointer& p : {Pointer{0x1050, 0x00FFFF, 1, 1}, Pointer{0x1060, 0xFF00FF, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << "pointer 0x" << std::hex << p.id);
        const Bmp b = Bmp::Load(p.id);
        std::vector<int> lit_columns;
        for (int x = 0; x < b.width; ++x) {
            bool lit = false;
            for (int y = 0; y < b.height; ++y) {
                lit = lit || b.Lit(x, y);
                // Every drawn pixel is a shade of the pointer's colour.
                const uint32_t c = b.Pixel(x, y);
                if (c != kBlack) {
                    // A channel that is zero in the pointer's colour may only carry values below
                    // 0x10: for cyan 0x00FFFF, red must stay under 0x10.
                    EXPECT_EQ(c & ~p.colour & 0xF0F0F0, 0u) << x << "," << y;
                }
            }
            if (lit) {
                lit_columns.push_back(x);
            }
        }
        ASSERT_FALSE(lit_columns.empty());
        // Two groups of columns: the tail at the left edge, the head at the right edge.
        std::vector<bool> lit(b.width);
        for (int x : lit_columns) {
            lit[x] = true;
        }
        // Columns with any drawn pixel, merged into runs; the blank columns between tail and head
        // split them into exactly two groups.
        const auto groups = Runs(lit);
        ASSERT_EQ(groups.size(), 2u);
        // The tail must start within two columns of the left edge and end before column 40; the
        // head must start within the last 45 columns and reach to within three of the right edge.
        EXPECT_LE(groups[0].first, 2);
        EXPECT_LT(groups[0].second, 40);
        EXPECT_GT(groups[1].first, b.width - 45);
        EXPECT_GE(groups[1].second, b.width - 3);
        // Tail bars, counted across the middle of the tail.
        EXPECT_EQ(static_cast<int>(LitColumnRuns(b, groups[0].second / 2).size()), p.tail_bars);
        // The head is widest well behind its tip and narrows toward the right end.
        const auto height = [&](int x) {
            // Measured from the top of the first run to the bottom of the last, so gaps between
            // strokes count toward the height.
            const auto runs = LitColumnRuns(b, x);
            return runs.empty() ? 0 : runs.back().second - runs.front().first + 1;
        };
        // Strict comparison keeps the leftmost of equally tall columns.
        int widest = groups[1].first;
        for (int x = groups[1].first; x <= groups[1].second; ++x) {
            widest = height(x) > height(widest) ? x : widest;
        }
        EXPECT_GT(height(widest), 20);
        // The widest column must lie more than 8 columns before the head's end, and the column
        // next to the tip must be under half as tall.
        EXPECT_LT(widest, groups[1].second - 8);
        EXPECT_LT(height(groups[1].second - 1), height(widest) / 2);
        EXPECT_EQ(static_cast<int>(LitColumnRuns(b, groups[1].second - 3).size()), p.tip_strokes);
    }
}

TEST(ArtFiles, GlideslopeRingsSitOnTheirCentres) {
    struct RingAt {
        int y;
        int diameter;
    };
    constexpr RingAt kRings[] = {{7, 7}, {28, 7}, {57, 15}, {83, 7}, {106, 7}};
    for (uint32_t id : {0x1070u, 0x1071u}) {
        SCOPED_TRACE(testing::Message() << "scale 0x" << std::hex << id);
        const Bmp b = Bmp::Load(id);
        for (const RingAt& r : kRings) {
            SCOPED_TRACE(testing::Message() << "ring at y " << std::dec << r.y);
            // The search box reaches half the diameter plus one: 4 for the 7-pixel rings (a 9 by 9
            // box), 8 for the 15-pixel ring (17 by 17).
            const int reach = r.diameter / 2 + 1;
            double sx = 0, sy = 0;
            int n = 0;
            for (int y = r.y - reach; y <= r.y + reach; ++y) {
                for (int x = 10 - reach; x <= 10 + reach; ++x) {
                    const uint32_t c = b.Pixel(x, y);
                    // white ring pixels only (the failed scale's red X is not white)
                    if (Bright(c, 140) &&
                        static_cast<int>((c >> 16) & 0xFF) - static_cast<int>(c & 0xFF) < 40) {
                        sx += x;
                        sy += y;
                        ++n;
                    }
                }
            }
            ASSERT_GT(n, r.diameter);
            // Only the working scale is checked for ring centre and width; on the failed scale the
            // red cross crosses the rings, so it just needs more white pixels than the ring's
            // diameter.
            if (id == 0x1070) {
                EXPECT_NEAR(sx / n, 10.0, 0.1);
                EXPECT_NEAR(sy / n, r.y, 0.1);
                // Ring, not disc; the bright span across the centre row is the diameter.
                EXPECT_FALSE(Bright(b.Pixel(10, r.y), 140));
                int left = 10;
                int right = 10;
                // The whole row is scanned, so a stray bright pixel anywhere on the ring's centre
                // row widens the measured diameter.
                for (int x = 0; x < b.width; ++x) {
                    if (Bright(b.Pixel(x, r.y), 140)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
                EXPECT_NEAR(right - left + 1, r.diameter, 1);
            }
        }
    }
    // The failed scale is crossed from corner to corner in red.
    const Bmp failed = Bmp::Load(0x1071);
    // Red at all four corners and at the scale's middle, where the two diagonals meet.
    for (auto [x, y] : {std::pair{0, 0}, {21, 0}, {0, 113}, {21, 113}, {10, 56}}) {
        EXPECT_EQ(failed.Pixel(x, y), kRed) << x << "," << y;
    }
}

TEST(ArtFiles, SingleColourPictures) {
    struct Solid {
        uint32_t id;
        uint32_t colour;
    };
    // Every pixel must be exactly the one colour, with no edge shading.
    for (const Solid& s : {Solid{0x1080, kGreen}, Solid{0x1210, kGreen}, Solid{0x1100, kFace}}) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << s.id);
        const Bmp b = Bmp::Load(s.id);
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                ASSERT_EQ(b.Pixel(x, y), s.colour) << x << "," << y;
            }
        }
    }
}

TEST(ArtFiles, AnnunciatorsAndMarkersAreOneColourOnBlack) {
    struct Lettering {
        uint32_t id;
        uint32_t colour;
        int characters;  // stacked one above the other; 0: a single line
    };
    constexpr Lettering kLettering[] = {
        {0x1110, kGreen, 4},  {0x1111, kGreen, 4}, {0x1112, kGreen, 4}, {0x1113, kGreen, 4},
        {0x1114, kGreen, 4},  {0x1115, kGreen, 4}, {0x1116, kGreen, 3}, {0x1200, 0x0000FF, 0},
        {0x1201, kOrange, 0}, {0x1202, kWhite, 0},
    };
    for (const Lettering& l : kLettering) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << l.id);
        const Bmp b = Bmp::Load(l.id);
        std::vector<bool> rows(b.height);
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                const uint32_t c = b.Pixel(x, y);
                ASSERT_TRUE(c == kBlack || c == l.colour) << x << "," << y;
                rows[y] = rows[y] || c == l.colour;
            }
        }
        // Each stacked character is a run of rows holding the colour, so characters must be
        // separated by at least one row without it.
        const int lines = static_cast<int>(Runs(rows).size());
        EXPECT_EQ(lines, l.characters == 0 ? 1 : l.characters);
    }
}

TEST(ArtFiles, ToFromTrianglesAndFailureCross) {
    for (bool to : {true, false}) {
        const Bmp b = Bmp::Load(to ? 0x1220 : 0x1221);
        SCOPED_TRACE(to ? "TO" : "FROM");
        std::vector<int> width(b.height);
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                if (b.Pixel(x, y) == kWhite) {
                    ++width[y];
                }
            }
        }
        int upper = 0;
        int lower = 0;
        for (int y = 0; y < b.height; ++y) {
            (y < b.height / 2 ? upper : lower) += width[y];
        }
        // The triangle's white lies entirely in one half of the picture: the upper half for TO,
        // the lower for FROM.
        EXPECT_GT(to ? upper : lower, 40);
        EXPECT_EQ(to ? lower : upper, 0);
        // Pointing up: the white widens downwards; pointing down: it narrows.
        const int near_tip = to ? 7 : b.height - 8;
        const int near_base = to ? 16 : b.height - 17;
        EXPECT_LT(width[near_tip], width[near_base]);
    }
    const Bmp cross = Bmp::Load(0x1250);
    // Red at the corners and the middle, black at the top middle and left middle, so the red forms
    // two diagonals rather than a filled box.
    for (auto [x, y] : {std::pair{0, 0}, {123, 0}, {0, 19}, {123, 19}, {61, 9}, {62, 10}}) {
        EXPECT_EQ(cross.Pixel(x, y), kRed) << x << "," << y;
    }
    EXPECT_EQ(cross.Pixel(61, 0), kBlack);
    EXPECT_EQ(cross.Pixel(0, 10), kBlack);
}

#ifdef EHSI_ARTGEN
TEST(ArtGenerator, OutputIsByteIdenticalOnEveryRun) {
    // The process id keeps concurrent test runs from sharing a folder, and the folder is cleared
    // first so stale files from an earlier run cannot pass.
    const std::filesystem::path base =
        std::filesystem::path(testing::TempDir()) / ("ehsi_art_" + std::to_string(getpid()));
    std::filesystem::remove_all(base);
    for (const char* run : {"a", "b"}) {
        // Both paths are quoted so the command survives spaces; std::system returning 0 is taken
        // as success.
        const std::string command =
            std::string("\"") + EHSI_ARTGEN + "\" \"" + (base / run).string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << e.id);
        const auto a = Bytes(PathOf((base / "a").string(), e.id));
        ASSERT_FALSE(a.empty());
        // Each bitmap must match byte for byte between the two runs and the folder the other tests
        // read.
        EXPECT_EQ(a, Bytes(PathOf((base / "b").string(), e.id)));
        EXPECT_EQ(a, Bytes(PathOf(EHSI_ART_DIR, e.id)));
    }
    std::filesystem::remove_all(base);
}
#endif

}  // namespace
