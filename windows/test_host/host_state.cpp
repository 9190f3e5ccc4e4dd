// The matrix of host states as data, and the current one.
#include "windows/test_host/host_state.h"

#include <clocale>

namespace ehsi::winhost {

namespace {

// x87 control word: exception masks in bits 0 to 5 (bit 6 reads as set), precision in bits 8
// and 9 (24, -, 53, 64 bits), rounding in bits 10 and 11 (nearest, down, up, toward zero).
constexpr uint16_t Masked = 0x007F;
// Bits24 is zero, so a row that ORs it in sets precision bits 8 and 9 to 00. Bits53 sets only bit
// 9, and Bits64 sets both bits.
constexpr uint16_t Bits24 = 0x0000;
constexpr uint16_t Bits53 = 0x0200;
constexpr uint16_t Bits64 = 0x0300;
constexpr uint16_t Nearest = 0x0000;
constexpr uint16_t Down = 0x0400;
constexpr uint16_t Up = 0x0800;
constexpr uint16_t TowardZero = 0x0C00;
// Only bit 6 is set, so mask bits 0 to 5 are all clear. The "unmasked" row's control word,
// Unmasked | Bits24 | Nearest, works out to 0x0040.
constexpr uint16_t Unmasked = 0x0040;

// MXCSR: masks in bits 7 to 12, DAZ bit 6, rounding in bits 13 and 14, FTZ bit 15.
constexpr uint32_t MxcsrTowardZeroFtzDaz = 0x1F80 | 0x6000 | 0x8000 | 0x0040;
constexpr uint32_t MxcsrUnmasked = 0x0000;  // every exception unmasked, to nearest

// These are bits 4 and 1 of the x87 status word. Their row sets 0x12 as flags already raised
// before each call.
constexpr uint16_t Underflow = 0x0010;
constexpr uint16_t Denormal = 0x0002;

// Starts with the HostState defaults, which are Direct3D's. main calls UseState before any call
// into the module.
HostState Current = {};

}  // namespace

// Only the name is given, so every other field keeps its HostState default: control 0x007F, MXCSR
// 0x1F80, no flags, no misalignment, no locale, no reserved base.
const HostState Direct3DState = {.name = "x87 24-bit, nearest (Direct3D)"};

// The 20 rows must match HostStateCount. Fewer rows would leave cells filled with the defaults,
// and more would not compile. RunMatrix walks every row.
const HostState HostStates[HostStateCount] = {
    Direct3DState,
    {.name = "x87 24-bit, down", .control = Masked | Bits24 | Down},
    {.name = "x87 24-bit, up", .control = Masked | Bits24 | Up},
    {.name = "x87 24-bit, toward zero", .control = Masked | Bits24 | TowardZero},
    {.name = "x87 53-bit, nearest", .control = Masked | Bits53 | Nearest},
    {.name = "x87 53-bit, down", .control = Masked | Bits53 | Down},
    {.name = "x87 53-bit, up", .control = Masked | Bits53 | Up},
    {.name = "x87 53-bit, toward zero", .control = Masked | Bits53 | TowardZero},
    {.name = "x87 64-bit, nearest", .control = Masked | Bits64 | Nearest},
    {.name = "x87 64-bit, down", .control = Masked | Bits64 | Down},
    {.name = "x87 64-bit, up", .control = Masked | Bits64 | Up},
    {.name = "x87 64-bit, toward zero", .control = Masked | Bits64 | TowardZero},
    {.name = "MXCSR toward zero, FTZ, DAZ", .mxcsr = MxcsrTowardZeroFtzDaz},
    {.name = "x87 and SSE exceptions unmasked",
     .control = Unmasked | Bits24 | Nearest,
     .mxcsr = MxcsrUnmasked},
    {.name = "x87 flags left set (underflow, denormal)", .flags = Underflow | Denormal},
    {.name = "comma locale (German_Germany.1252)", .locale = "German_Germany.1252"},
    {.name = "preferred base reserved", .reserve_base = true},
    {.name = "stack misaligned by 4", .misalign = 4},
    {.name = "stack misaligned by 8", .misalign = 8},
    {.name = "stack misaligned by 12", .misalign = 12},
};

const HostState& CurrentState() {
    // Returns a reference to the single stored copy, so it shows whatever UseState stored last.
    return Current;
}

void UseState(const HostState& state) {
    // Copies the whole cell. The name and locale pointers point to string literals, so the copy
    // stays valid.
    Current = state;
}

bool ApplyLocale(const HostState& state, std::string* error) {
    // A cell without a locale resets the C library to "C" and always succeeds. The result of that
    // setlocale call is not checked.
    if (!state.locale) {
        setlocale(LC_ALL, "C");
        return true;
    }
    if (!setlocale(LC_ALL, state.locale)) {
        *error = std::string("the C library has no locale ") + state.locale;
        return false;
    }
    // Setting the locale is not enough: localeconv must report ',' as the first character of the
    // decimal point, or the cell would not test a comma locale.
    const lconv* conventions = localeconv();
    if (!conventions || !conventions->decimal_point || conventions->decimal_point[0] != ',') {
        *error = std::string("the locale ") + state.locale + " does not write a decimal comma";
        return false;
    }
    return true;
}

}  // namespace ehsi::winhost
