// The contact sheet of a render: the scenario's key moments side by side, each with its time and
// caption, in one PNG for a look at a whole flight at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/render.h"

namespace ehsi::tools {

struct SheetPicture {
    draw::Frame frame;
    uint64_t tick;  // from the start of the scenario
    std::string caption;
};

// Three pictures a row under the title, each scaled to the gauge's design size.
bool WriteContactSheet(const std::string& path, const std::string& title,
                       const std::vector<SheetPicture>& pictures, std::string* error);

}  // namespace ehsi::tools
