// The 29 gauge bitmaps (id, size, palette, content).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ehsi::art {

// One bitmap resource. Every bitmap is an 8-bit palettized device-independent bitmap; the palette
// holds palette_size entries (the header's colours-used field stores 0 for 256), of which the
// pixels use exactly colours_used distinct colours.
struct BitmapInfo {
    // Resource id. The entries must ascend by id, and Generate names each output file after it.
    uint32_t id;
    uint16_t width;
    uint16_t height;
    // Number of entries written to the palette (1..256). It may exceed the colours the pixels use:
    // heading_bug has 256 entries but only 2 used colours.
    uint16_t palette_size;
    // Distinct colours in the pixels. It is passed to Quantize as the colour count and must lie
    // between 1 and palette_size; glideslope_pointer, for example, uses 1 of its 3 entries.
    uint16_t colours_used;
    // Short name, used in Generate's wrong-size error message.
    const char* name;
    // Plain-language description of the picture the painter is meant to draw.
    const char* shows;
};

// Position of each bitmap in kBitmaps, in ascending id order.
enum class Bitmap : std::size_t {
    // Each enumerator's value is the index of its entry in kBitmaps, so this list, kBitmaps and
    // kRecipes must keep the same order.
    kBackground,
    kCompassRose,
    kCompassMask,
    kCoursePointer,
    kHeadingBug,
    kDeviationBar,
    kDeviationMask,
    kBearingPointer1,
    kBearingPointer2,
    kGlideslopeScale,
    kGlideslopeScaleFailed,
    kGlideslopePointer,
    kFacePatch,
    kAnnunciatorVor1,
    kAnnunciatorLoc1,
    kAnnunciatorIls1,
    kAnnunciatorVor2,
    kAnnunciatorLoc2,
    kAnnunciatorIls2,
    kAnnunciatorGps,
    kMarkerOuter,
    kMarkerMiddle,
    kMarkerInner,
    kLocalizerPointer,
    kToFlag,
    kFromFlag,
    kLnavCrossed,
    kLnavBarred,
    kFailureCross,
    // Not a bitmap: its value equals the number of bitmaps, 29, and sizes the arrays below.
    kCount,
};

// The count as a size_t, so it can size std::array without a cast at each use.
inline constexpr std::size_t kBitmapCount = static_cast<std::size_t>(Bitmap::kCount);

// Indexed by Bitmap and parallel to kRecipes. Adding a bitmap means adding an enumerator, an entry
// here and a recipe, all at the same position. The 29 and the checks below then catch an entry in
// the wrong place.
inline constexpr std::array<BitmapInfo, kBitmapCount> kBitmaps = {{
    {
        .id = 0x1000,
        .width = 325,
        .height = 325,
        .palette_size = 256,
        .colours_used = 256,
        .name = "background",
        .shows = "the bezel and face of the whole gauge",
    },
    {
        .id = 0x1010,
        .width = 256,
        .height = 256,
        .palette_size = 131,
        .colours_used = 130,
        .name = "compass_rose",
        .shows = "the compass rose, white on pure black, N at the top",
    },
    {
        .id = 0x1011,
        .width = 254,
        .height = 256,
        .palette_size = 130,
        .colours_used = 2,
        .name = "compass_mask",
        .shows = "a disc of (1,1,1), 245 pixels across, on pure black",
    },
    {
        .id = 0x1020,
        .width = 125,
        .height = 214,
        .palette_size = 24,
        .colours_used = 19,
        .name = "course_pointer",
        .shows = "the green course cross and tail with four white deviation dots",
    },
    {
        .id = 0x1030,
        .width = 12,
        .height = 33,
        .palette_size = 256,
        .colours_used = 2,
        .name = "heading_bug",
        .shows = "two orange blocks with a notch between them",
    },
    {
        .id = 0x1040,
        .width = 256,
        .height = 256,
        .palette_size = 3,
        .colours_used = 2,
        .name = "deviation_bar",
        .shows = "a green vertical bar in the middle of a pure black square",
    },
    {
        .id = 0x1041,
        .width = 256,
        .height = 256,
        .palette_size = 130,
        .colours_used = 2,
        .name = "deviation_mask",
        .shows = "a centred disc of (1,1,1), 182 pixels across, on pure black",
    },
    {
        .id = 0x1050,
        .width = 255,
        .height = 43,
        .palette_size = 14,
        .colours_used = 6,
        .name = "bearing_pointer_1",
        .shows = "cyan pointer: single-bar tail, open chevron head, pointing right",
    },
    {
        .id = 0x1060,
        .width = 241,
        .height = 43,
        .palette_size = 10,
        .colours_used = 4,
        .name = "bearing_pointer_2",
        .shows = "magenta pointer: double-bar tail, split head, pointing right",
    },
    {
        .id = 0x1070,
        .width = 22,
        .height = 114,
        .palette_size = 255,
        .colours_used = 255,
        .name = "glideslope_scale",
        .shows = "five white rings in a column",
    },
    {
        .id = 0x1071,
        .width = 22,
        .height = 114,
        .palette_size = 255,
        .colours_used = 255,
        .name = "glideslope_scale_failed",
        .shows = "the glideslope scale crossed out by a red X",
    },
    {
        .id = 0x1080,
        .width = 21,
        .height = 7,
        .palette_size = 3,
        .colours_used = 1,
        .name = "glideslope_pointer",
        .shows = "a solid green horizontal bar",
    },
    {
        .id = 0x1100,
        .width = 31,
        .height = 162,
        .palette_size = 256,
        .colours_used = 1,
        .name = "face_patch",
        .shows = "a solid rectangle of the face colour (8,8,8)",
    },
    {
        .id = 0x1110,
        .width = 14,
        .height = 60,
        .palette_size = 4,
        .colours_used = 2,
        .name = "annunciator_vor1",
        .shows = "green lettering VOR1, one character above the other",
    },
    {
        .id = 0x1111,
        .width = 14,
        .height = 60,
        .palette_size = 17,
        .colours_used = 2,
        .name = "annunciator_loc1",
        .shows = "green lettering LOC1, one character above the other",
    },
    {
        .id = 0x1112,
        .width = 14,
        .height = 60,
        .palette_size = 18,
        .colours_used = 2,
        .name = "annunciator_ils1",
        .shows = "green lettering ILS1, one character above the other",
    },
    {
        .id = 0x1113,
        .width = 14,
        .height = 60,
        .palette_size = 18,
        .colours_used = 2,
        .name = "annunciator_vor2",
        .shows = "green lettering VOR2, one character above the other",
    },
    {
        .id = 0x1114,
        .width = 14,
        .height = 60,
        .palette_size = 18,
        .colours_used = 2,
        .name = "annunciator_loc2",
        .shows = "green lettering LOC2, one character above the other",
    },
    {
        .id = 0x1115,
        .width = 14,
        .height = 60,
        .palette_size = 17,
        .colours_used = 2,
        .name = "annunciator_ils2",
        .shows = "green lettering ILS2, one character above the other",
    },
    {
        .id = 0x1116,
        .width = 14,
        .height = 60,
        .palette_size = 19,
        .colours_used = 2,
        .name = "annunciator_gps",
        .shows = "green lettering GPS, one character above the other",
    },
    {
        .id = 0x1200,
        .width = 40,
        .height = 20,
        .palette_size = 4,
        .colours_used = 2,
        .name = "marker_outer",
        .shows = "OM in blue on pure black",
    },
    {
        .id = 0x1201,
        .width = 40,
        .height = 20,
        .palette_size = 17,
        .colours_used = 2,
        .name = "marker_middle",
        .shows = "MM in orange on pure black",
    },
    {
        .id = 0x1202,
        .width = 40,
        .height = 20,
        .palette_size = 3,
        .colours_used = 2,
        .name = "marker_inner",
        .shows = "IM in white on pure black",
    },
    {
        .id = 0x1210,
        .width = 7,
        .height = 21,
        .palette_size = 3,
        .colours_used = 1,
        .name = "localizer_pointer",
        .shows = "a solid green vertical bar",
    },
    {
        .id = 0x1220,
        .width = 16,
        .height = 44,
        .palette_size = 6,
        .colours_used = 5,
        .name = "to_flag",
        .shows = "TO: a white triangle pointing up, in the upper half",
    },
    {
        .id = 0x1221,
        .width = 16,
        .height = 44,
        .palette_size = 6,
        .colours_used = 5,
        .name = "from_flag",
        .shows = "FROM: a white triangle pointing down, in the lower half",
    },
    {
        .id = 0x1240,
        .width = 50,
        .height = 16,
        .palette_size = 194,
        .colours_used = 83,
        .name = "lnav_crossed",
        .shows = "LNAV in green (0,245,0), crossed out by a red X",
    },
    {
        .id = 0x1241,
        .width = 50,
        .height = 16,
        .palette_size = 194,
        .colours_used = 54,
        .name = "lnav_barred",
        .shows = "LNAV in green (0,245,0) with a thick red bar across its lower half",
    },
    {
        .id = 0x1250,
        .width = 124,
        .height = 20,
        .palette_size = 56,
        .colours_used = 55,
        .name = "failure_cross",
        .shows = "two red diagonals from corner to corner on pure black",
    },
}};
// The enum length and the initializer length must both equal 29. An entry dropped here while its
// enumerator stays would value-initialize the last element and fail the well-formedness check.
static_assert(kBitmaps.size() == 29, "the gauge carries 29 bitmaps");

// Constant-time lookup by enumerator. It is constexpr, so it also works inside static_assert.
constexpr const BitmapInfo& Info(Bitmap b) {
    return kBitmaps[static_cast<std::size_t>(b)];
}

// The bitmap with this resource id, or nullptr.
constexpr const BitmapInfo* FindBitmap(uint32_t id) {
    // A linear scan over 29 entries; FindBitmap(0x1116) returns the annunciator_gps entry, the
    // twentieth. It is constexpr, so the asserts below can test it at compile time.
    for (const BitmapInfo& info : kBitmaps) {
        if (info.id == id) {
            return &info;
        }
    }
    // An id that lies between or outside the catalogued ids, such as 0x1117, gives nullptr.
    return nullptr;
}

namespace detail {
// Evaluated at compile time by the static_assert below, so a malformed table stops the build
// instead of producing bad files.
constexpr bool TableIsWellFormed() {
    for (std::size_t i = 0; i < kBitmaps.size(); ++i) {
        const BitmapInfo& b = kBitmaps[i];
        // Requiring strictly ascending ids also rules out duplicates. Two entries both with id
        // 0x1010 would fail here because 0x1010 >= 0x1010.
        if (i > 0 && kBitmaps[i - 1].id >= b.id) {
            return false;  // ids ascend, so each id appears once
        }
        // The palette must have 1..256 entries, since the files are 8-bit, and the pixels cannot
        // use more colours than the palette holds. An entry with palette_size 2 and colours_used 3
        // would be rejected.
        if (b.width == 0 || b.height == 0 || b.palette_size == 0 || b.palette_size > 256 ||
            b.colours_used == 0 || b.colours_used > b.palette_size) {
            return false;
        }
    }
    return true;
}
}  // namespace detail
// Fails the build if any entry breaks the ordering or range rules.
static_assert(detail::TableIsWellFormed());
// Pins the first and last enumerators to their ids, which catches the enum and the table shifting
// against each other at either end.
static_assert(Info(Bitmap::kBackground).id == 0x1000 && Info(Bitmap::kFailureCross).id == 0x1250);
// Checks FindBitmap both ways: an id that is present returns the same address Info gives, and an
// id that is absent returns nullptr.
static_assert(FindBitmap(0x1116) == &Info(Bitmap::kAnnunciatorGps) &&
              FindBitmap(0x1117) == nullptr);

}  // namespace ehsi::art
