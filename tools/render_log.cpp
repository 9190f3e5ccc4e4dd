// The log line of a render's frame, built as a JSON document with nlohmann-json and written on
// one line: the elements' callback results, the readouts' texts, the annunciations, the failures
// and what the timeline and the gauge did since the previous frame, with the notes of its events.
#include "tools/render_log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host/view.h"
#include "panel/element_access.h"

namespace ehsi::tools {

namespace {

// Keeps the fields in the order written, for a person reading the log.
using Json = nlohmann::ordered_json;

// A number, or null when it is not finite (JSON has no NaN or infinity).
Json Number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// A count that is whole in practice (the host's tick count), written without a fraction then.
Json Count(double value) {
    constexpr double Exact = 9007199254740992.0;  // 2^53: every whole double below is exact
    if (value == std::floor(value) && std::fabs(value) < Exact) {
        return static_cast<int64_t>(value);
    }
    return Number(value);
}

Json KeyEvents(const host::Host& host, size_t first) {
    Json events = Json::array();
    const std::vector<host::KeyEventRecord>& keys = host.key_events();
    for (size_t i = first; i < keys.size(); ++i) {
        const char* name = host::KeyEventName(keys[i].id);
        char id[16];
        std::snprintf(id, sizeof id, "0x%X", keys[i].id);
        events.push_back(
            {{"id", id}, {"name", name ? Json(name) : Json()}, {"value", keys[i].value}});
    }
    return events;
}

}  // namespace

void SinceLastLine::Add(const flight::ScenarioRun& run) {
    events.insert(events.end(), run.applied().begin(), run.applied().end());
    notes.insert(notes.end(), run.notes().begin(), run.notes().end());
}

void SinceLastLine::Clear(const host::Host& host) {
    events.clear();
    notes.clear();
    first_key_event = host.key_events().size();
}

std::string LogLine(size_t frame, const flight::ScenarioRun& run, const flight::Scenario& scenario,
                    const host::Host& host, const SinceLastLine& since) {
    const host::GaugeView view = host::MakeView(host);
    Json line = {
        {"frame", frame},
        {"tick", run.tick()},
        {"time", Number(run.seconds())},
        {"host_tick", Count(scenario.start_tick + static_cast<double>(run.tick()))},
    };
    line.update(host::ViewJson(view));
    line["events"] = since.events;
    line["notes"] = since.notes;
    line["key_events"] = KeyEvents(host, since.first_key_event);
    return host::DumpJson(line);
}

}  // namespace ehsi::tools
