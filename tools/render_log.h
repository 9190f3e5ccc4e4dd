// The log of a render: one JSON line a frame with what the gauge shows, for reading by programs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/host.h"
#include "flight/scenario.h"

namespace ehsi::tools {

// What the timeline and the gauge did since the previous log line.
struct SinceLastLine {
    std::vector<std::string> events;  // what the timeline did
    std::vector<std::string> notes;   // the notes of the events that happened
    size_t first_key_event = 0;       // the gauge's key events from this one on

    // Adds what the run's last step did.
    void Add(const flight::ScenarioRun& run);
    // Starts afresh after a line, from the host's next key event.
    void Clear(const host::Host& host);
};

// What the frame after the run's last pass shows, and what happened since the previous line.
// Texts the gauge wrote are bytes: a byte sequence that is not UTF-8 is logged as U+FFFD, so the
// line is always valid JSON.
std::string LogLine(size_t frame, const flight::ScenarioRun& run, const flight::Scenario& scenario,
                    const host::Host& host, const SinceLastLine& since);

}  // namespace ehsi::tools
