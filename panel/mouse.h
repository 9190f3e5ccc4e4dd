// The host's mouse-list record, its event flags and cursors, and the key events a gauge sends.
#pragma once

#include <cstdint>

#include "os.h"

namespace ehsi {

// Where the host saw the click, relative to the area's box. No handler reads it.
struct MousePoint {
    int32_t x;
    int32_t y;
};

using MouseHandler = uint32_t(EHSI_HOSTCALL*)(const MousePoint* point, uint32_t flags);

enum class MouseAreaKind : uint32_t {
    End = 0,
    OpenParent = 1,
    Area = 2,
    CloseParent = 3,
};

// Mouse-event flags the list accepts.
inline constexpr uint32_t LeftClick = 0x20000000;
inline constexpr uint32_t RightClick = 0x80000000;
inline constexpr uint32_t OtherMouseEvent = 0x00200000;

// Cursor shown over the live controls.
inline constexpr int32_t HandCursor = 5;
inline constexpr int32_t NoCursor = -1;

EHSI_RECORDS_BEGIN

// One 44-byte record of the mouse list, read by the host. Boxes are in design pixels.
struct MouseArea {
    MouseAreaKind kind{};
    int32_t x{};
    int32_t y{};
    int32_t width{};
    int32_t height{};
    int32_t cursor{};
    uint32_t help_id{};
    uint32_t accepted{};
    uint32_t key_event{};
    MouseHandler handler{};
    uint32_t reserved{};  // host
};

EHSI_RECORDS_END

// Key events the controls send through the host.
enum class KeyEvent : uint32_t {
    Nav1CourseLeftStep = 0x1007E,
    Nav1CourseRightStep = 0x1007F,
    Nav2CourseLeftStep = 0x10080,
    Nav2CourseRightStep = 0x10081,
    HeadingBugRightStep = 0x10157,
    HeadingBugLeftStep = 0x10158,
    HeadingBugSet = 0x101FA,
};

}  // namespace ehsi
