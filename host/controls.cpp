// Finds the bezel's painted controls by name, and lists their names.
#include "host/controls.h"

namespace ehsi::host {

std::optional<Control> FindControl(std::string_view name) {
    for (size_t i = 0; i < ControlCount; ++i) {
        if (name == BezelControls[i].name) {
            return static_cast<Control>(i);
        }
    }
    return std::nullopt;
}

std::string ControlNameList() {
    std::string names;
    for (const BezelControl& control : BezelControls) {
        names += names.empty() ? "" : ", ";
        names += control.name;
    }
    return names;
}

}  // namespace ehsi::host
