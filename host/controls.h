// The bezel's painted controls by name, with where each is painted and whether it has a mouse
// area, so clicks, scenarios and the bench can name a control rather than a point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostcore/mouse_list.h"

namespace ehsi::host {

// A box in design pixels (design::DesignSize square, origin top left, y down), with the same edge
// rule as the mouse list's areas: the left and top edges belong to the box, the right and bottom do not.
using Box = hostcore::Box;

// Every control painted on the bezel, live or not, left edge first, then the right edge, the bottom
// edge and the two knobs.
enum class Control : uint8_t {
    Nav,
    Map,
    Brg,
    Vue,
    Up,
    Down,
    Shft,
    Sync,
    AB,
    CourseKnob,
    HeadingKnob,
    Count,
};

inline constexpr size_t ControlCount = static_cast<size_t>(Control::Count);

struct BezelControl {
    const char* name;  // what scenarios and the command line call it
    Box painted;       // the button plate or knob as the background shows it
    bool live;         // the gauge's mouse list has an area for it
};

// The live controls' boxes are their mouse areas; the others follow the legends of the background
// and the button plates around them. No painted box of a dead control touches a live area.
inline constexpr BezelControl BezelControls[] = {
    {
        .name = "NAV",
        .painted = {.x = 0, .y = 57, .width = 12, .height = 38},
        .live = true,
    },
    {
        .name = "MAP",
        .painted = {.x = 0, .y = 127, .width = 12, .height = 38},
        .live = false,
    },
    {
        .name = "BRG",
        .painted = {.x = 0, .y = 198, .width = 12, .height = 38},
        .live = true,
    },
    {
        .name = "VUE",
        .painted = {.x = 313, .y = 56, .width = 12, .height = 38},
        .live = false,
    },
    {
        .name = "UP",
        .painted = {.x = 313, .y = 126, .width = 12, .height = 38},
        .live = false,
    },
    {
        .name = "DOWN",
        .painted = {.x = 313, .y = 196, .width = 12, .height = 38},
        .live = false,
    },
    {
        .name = "SHFT",
        .painted = {.x = 68, .y = 312, .width = 38, .height = 11},
        .live = false,
    },
    {
        .name = "SYNC",
        .painted = {.x = 148, .y = 312, .width = 36, .height = 11},
        .live = true,
    },
    {
        .name = "A-B",
        .painted = {.x = 230, .y = 312, .width = 38, .height = 11},
        .live = false,
    },
    {
        .name = "CRS",
        .painted = {.x = 10, .y = 265, .width = 30, .height = 30},
        .live = true,
    },
    {
        .name = "HDG",
        .painted = {.x = 280, .y = 260, .width = 35, .height = 35},
        .live = true,
    },
};
static_assert(sizeof(BezelControls) / sizeof(BezelControls[0]) == ControlCount);

inline constexpr const BezelControl& ControlInfo(Control control) {
    return BezelControls[static_cast<size_t>(control)];
}

// The control of that exact name ("NAV", "A-B", "CRS", ...), or none.
std::optional<Control> FindControl(std::string_view name);

// The control painted under a point, or none.
std::optional<Control> ControlAt(int32_t x, int32_t y);

// The names, comma separated, for error messages and help texts.
std::string ControlNameList();

}  // namespace ehsi::host
