// The host's element record formats: the common header, the six kinds, failure records, value
// callbacks and the drawing-flag bits.
#pragma once

#include <cstdint>

#include "panel/linkage.h"
#include "panel/variables.h"

namespace ehsi {

enum class ElementKind : uint32_t {
    StaticImage = 0,
    Needle = 1,
    String = 2,
    Slider = 3,
    Icon = 4,
    Sprite = 6,
};

// The bits of an element's drawing flags, as this host family reads them. HiddenBit is the only
// one a gauge changes at run time: a callback sets it to hide its own element.
inline constexpr uint32_t DrawPicture = 0x1;       // the element draws its artwork
inline constexpr uint32_t DrawTransparent = 0x2;   // pure black is not drawn
inline constexpr uint32_t DrawSmooth = 0x4;        // filtered when turned, moved or scaled
inline constexpr uint32_t DrawStatic = 0x10;       // never moves, drawn opaque
inline constexpr uint32_t DrawTurns = 0x80;        // turned about a pivot
inline constexpr uint32_t DrawHighlight = 0x8000;  // text that may be highlighted
inline constexpr uint32_t HiddenBit = 0x40000000;  // the host draws no element that has it set

// Strings have no artwork.
inline constexpr uint32_t NoArtwork = 0xFFFFFFFF;

// The action of a failure record that takes its element off the screen while the failure lasts.
inline constexpr uint32_t FailureAction = 3;

using ValueCallback = double(EHSI_HOSTCALL*)(ElementHeader* element);

// A colour as the host stores it in a record: 0x00BBGGRR, red in the low byte.
constexpr uint32_t ColourRef(uint32_t red, uint32_t green, uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}

EHSI_RECORDS_BEGIN

struct FailureRecord {
    uint32_t key{};
    uint32_t action{};
    uint32_t reserved{};
};

// Fields marked host are stored as zero; the host fills and uses them, the module never does.
struct ElementHeader {
    ElementKind kind{};
    uint32_t artwork{};
    int32_t x{};
    int32_t y{};
    int32_t previous_x{};  // host
    int32_t previous_y{};  // host
    int32_t reference_x{};
    int32_t reference_y{};
    GaugeHeader* gauge{};
    ElementHeader* previous{};  // host
    ElementHeader* const* next{};
    const FailureRecord* failures{};
    uint32_t flags{};  // callbacks set and clear HiddenBit here
    uint32_t flags2{};
    uint32_t reserved{};
};

struct StaticImageElement {
    ElementHeader header{};
    uint8_t host[36]{};
};

struct NeedleElement {
    ElementHeader header{};
    HostVariable source{};      // host refreshes the value before the callback
    uint8_t parameters[136]{};  // no nonlinearity table, no rate limit; host working values
    ValueCallback callback{};
    uint8_t host[8]{};
};

struct StringElement {
    ElementHeader header{};
    HostVariable first{};
    HostVariable second{};
    HostVariable third{};
    uint8_t host144[40]{};
    char* text{};  // host: the buffer the callback writes into
    uint8_t host188[4]{};
    int32_t box_width{};
    int32_t box_height{};
    uint8_t host200[8]{};
    uint32_t text_colour{};
    uint32_t background_colour{};
    uint32_t highlight_colour{};
    uint8_t host220[28]{};
    char font_face[32]{};
    int32_t font_weight{};
    uint32_t charset{};
    uint32_t text_format{};
    int32_t max_chars{};
    uint8_t host296[16]{};
    ValueCallback callback{};
    uint8_t host316[8]{};
};

struct SliderElement {
    ElementHeader header{};
    HostVariable x_variable{};
    uint8_t host88[4]{};
    double x_scale{};
    uint8_t host100[4]{};
    HostVariable y_variable{};
    uint8_t host132[4]{};
    double y_scale{};
    uint8_t host144[24]{};
    ValueCallback x_callback{};
    ValueCallback y_callback{};
    uint8_t host176[16]{};
};

struct IconElement {
    ElementHeader header{};
    HostVariable source{};
    uint8_t switching88[24]{};
    uint32_t image_count{};
    uint8_t switching116[16]{};
    ValueCallback callback{};
    uint8_t host136[4]{};
};

struct SpriteElement {
    ElementHeader header{};
    HostVariable x_variable{};
    uint8_t host88[4]{};
    double x_scale{};
    HostVariable y_variable{};
    uint8_t host128[4]{};
    double y_scale{};
    HostVariable rotation_variable{};
    uint8_t host168[4]{};
    double rotation_scale{};
    float texture_scale_x{};
    float texture_scale_y{};
    uint8_t host188[128]{};
    ValueCallback x_callback{};
    ValueCallback y_callback{};
    ValueCallback rotation_callback{};
    uint8_t host328[24]{};
};

EHSI_RECORDS_END

// Text drawing flags of every string: centred, vertically centred, one line.
inline constexpr uint32_t TextCentred = 0x25;

// Callbacks take the element header; string callbacks reach the rest of their record through it.
inline StringElement& AsString(ElementHeader* element) {
    return *reinterpret_cast<StringElement*>(element);
}
inline NeedleElement& AsNeedle(ElementHeader* element) {
    return *reinterpret_cast<NeedleElement*>(element);
}

}  // namespace ehsi
