// The bezel's painted controls by name: which record of the gauge's mouse list each live one is,
// where each dead one is painted, and what a click does, so clicks, scenarios and the bench can
// name a control rather than a point. A live control's box is the module's own record's.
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
    // A live control: the place of its record in the gauge's mouse list, from which the host reads
    // its box and the clicks it takes once the module is loaded. 0 for a control painted only.
    uint32_t area;
    Box painted;       // a control painted only: its plate or knob as the background shows it
    const char* hint;  // what a click does, as the bench page says it; null for one painted only

    constexpr bool live() const { return area != 0; }
};

// The live controls' boxes are their mouse areas, read from the module; the others follow the
// legends of the background and the button plates around them. No painted box of a dead control
// touches a live area.
// clang-format off
inline constexpr BezelControl BezelControls[] = {
    {.name = "NAV", .area = 1, .painted = {}, .hint = "NAV \u00b7 left click: next deviation source"},
    {.name = "MAP", .area = 0, .painted = {.x = 0, .y = 127, .width = 12, .height = 38}, .hint = nullptr},
    {.name = "BRG", .area = 2, .painted = {}, .hint = "BRG \u00b7 left click: bearing pointer 1 NAV2 / GPS"},
    {.name = "VUE", .area = 0, .painted = {.x = 313, .y = 56, .width = 12, .height = 38}, .hint = nullptr},
    {.name = "UP", .area = 0, .painted = {.x = 313, .y = 126, .width = 12, .height = 38}, .hint = nullptr},
    {.name = "DOWN", .area = 0, .painted = {.x = 313, .y = 196, .width = 12, .height = 38}, .hint = nullptr},
    {.name = "SHFT", .area = 0, .painted = {.x = 68, .y = 312, .width = 38, .height = 11}, .hint = nullptr},
    {.name = "SYNC", .area = 3, .painted = {}, .hint = "SYNC \u00b7 left click: heading bug to the heading"},
    {.name = "A-B", .area = 0, .painted = {.x = 230, .y = 312, .width = 38, .height = 11}, .hint = nullptr},
    {.name = "CRS", .area = 4, .painted = {}, .hint = "CRS knob \u00b7 left click \u22121\u00b0, right click +1\u00b0"},
    {.name = "HDG", .area = 5, .painted = {}, .hint = "HDG knob \u00b7 left click \u22121\u00b0, right click +1\u00b0"},
};
// clang-format on
static_assert(sizeof(BezelControls) / sizeof(BezelControls[0]) == ControlCount);

inline constexpr const BezelControl& ControlInfo(Control control) {
    return BezelControls[static_cast<size_t>(control)];
}

// The control of that exact name ("NAV", "A-B", "CRS", ...), or none.
std::optional<Control> FindControl(std::string_view name);

// The names, comma separated, for error messages and help texts.
std::string ControlNameList();

}  // namespace ehsi::host
