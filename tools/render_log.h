// The log of a render: one JSON line a frame with what the gauge shows, for reading by programs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/host.h"
#include "flight/scenario.h"

namespace ehsi::tools {

// What the frame after the run's last pass shows. `applied` holds what the timeline did since the
// previous line, and key events from `first_key_event` on are the gauge's since then. Texts the
// gauge wrote are bytes: a byte sequence that is not UTF-8 is logged as U+FFFD, so the line is
// always valid JSON.
std::string LogLine(size_t frame, const host::ScenarioRun& run, const host::Scenario& scenario,
                    const host::Host& host, const std::vector<std::string>& applied,
                    size_t first_key_event);

}  // namespace ehsi::tools
