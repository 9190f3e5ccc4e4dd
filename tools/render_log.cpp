// The log line of a render's frame, built as a JSON document with nlohmann-json and written on
// one line: the elements' callback results, the readouts' texts, the annunciations, the failures
// and what the timeline and the gauge did since the previous frame.
#include "tools/render_log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>

#include "host/render.h"
#include "panel/element_access.h"

namespace ehsi::tools {

namespace {

// Keeps the fields in the order written, for a person reading the log.
using Json = nlohmann::ordered_json;

constexpr const char* AnnunciatorNames[] = {"VOR1", "LOC1", "ILS1", "VOR2", "LOC2", "ILS2", "GPS"};
constexpr const char* ToFromNames[] = {"TO", "FROM"};

struct KeyEventName {
    KeyEvent id;
    const char* name;
};
constexpr KeyEventName KeyEventNames[] = {
    {.id = KeyEvent::Nav1CourseLeftStep, .name = "Nav1CourseLeftStep"},
    {.id = KeyEvent::Nav1CourseRightStep, .name = "Nav1CourseRightStep"},
    {.id = KeyEvent::Nav2CourseLeftStep, .name = "Nav2CourseLeftStep"},
    {.id = KeyEvent::Nav2CourseRightStep, .name = "Nav2CourseRightStep"},
    {.id = KeyEvent::HeadingBugRightStep, .name = "HeadingBugRightStep"},
    {.id = KeyEvent::HeadingBugLeftStep, .name = "HeadingBugLeftStep"},
    {.id = KeyEvent::HeadingBugSet, .name = "HeadingBugSet"},
};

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

// What an icon shows, by name, or null when it shows nothing.
Json IconShown(const host::Host& host, host::Element element, const std::set<uint32_t>& failures,
               const char* const* names, size_t count) {
    const int image = host::IconImage(host, element);
    if (!host::ElementDrawn(host, element, failures) || image < 0 ||
        static_cast<size_t>(image) >= count) {
        return nullptr;
    }
    return names[image];
}

Json ElementEntry(const host::Host& host, host::Element element,
                  const std::set<uint32_t>& failures) {
    static constexpr const char* Axes[] = {"x", "y", "rotation"};
    const host::ElementResult& result = host.result(element);
    const ElementKind kind = result.element->kind;
    Json entry = {{"name", host::ElementNames[static_cast<size_t>(element)]},
                  {"kind", host::ElementKindName(kind)}};
    const bool single = kind != ElementKind::Slider && kind != ElementKind::Sprite;
    for (size_t axis = 0; axis < std::size(Axes); ++axis) {
        if (result.has_value[axis]) {
            entry[single ? "value" : Axes[axis]] = Number(result.value[axis]);
        }
    }
    if (kind == ElementKind::Icon) {
        entry["image"] = host::IconImage(host, element);
    }
    entry["hidden"] = result.hidden;
    entry["drawn"] = host::ElementDrawn(host, element, failures);
    return entry;
}

Json Elements(const host::Host& host, const std::set<uint32_t>& failures) {
    Json elements = Json::array();
    for (size_t i = 0; i < host::ElementCount; ++i) {
        elements.push_back(ElementEntry(host, static_cast<host::Element>(i), failures));
    }
    return elements;
}

// The readouts' texts as drawn, null while a failure switches one off.
Json Texts(const host::Host& host, const std::set<uint32_t>& failures) {
    Json texts = Json::object();
    for (size_t i = 0; i < host::ElementCount; ++i) {
        const auto element = static_cast<host::Element>(i);
        if (host.result(element).element->kind == ElementKind::String) {
            texts[host::ElementNames[i]] = host::ElementDrawn(host, element, failures)
                                               ? Json(host.text(element))
                                               : Json(nullptr);
        }
    }
    return texts;
}

Json KeyEvents(const host::Host& host, size_t first) {
    Json events = Json::array();
    const std::vector<host::KeyEventRecord>& keys = host.key_events();
    for (size_t i = first; i < keys.size(); ++i) {
        const auto named = std::find_if(
            std::begin(KeyEventNames), std::end(KeyEventNames),
            [&](const KeyEventName& k) { return static_cast<uint32_t>(k.id) == keys[i].id; });
        char id[16];
        std::snprintf(id, sizeof id, "0x%X", keys[i].id);
        events.push_back({{"id", id},
                          {"name", named != std::end(KeyEventNames) ? Json(named->name) : Json()},
                          {"value", keys[i].value}});
    }
    return events;
}

}  // namespace

std::string LogLine(size_t frame, const host::ScenarioRun& run, const host::Scenario& scenario,
                    const host::Host& host, const std::vector<std::string>& applied,
                    size_t first_key_event) {
    const std::set<uint32_t>& failures = run.failures();
    const bool cross = host::ElementDrawn(host, host::Element::FailureCross, failures) &&
                       host::IconImage(host, host::Element::FailureCross) == 0;
    const Json line = {
        {"frame", frame},
        {"tick", run.tick()},
        {"time", Number(run.seconds())},
        {"host_tick", Count(scenario.start_tick + static_cast<double>(run.tick()))},
        {"elements", Elements(host, failures)},
        {"texts", Texts(host, failures)},
        {"annunciator", IconShown(host, host::Element::SourceAnnunciator, failures,
                                  AnnunciatorNames, std::size(AnnunciatorNames))},
        {"to_from", IconShown(host, host::Element::ToFromIndicator, failures, ToFromNames,
                              std::size(ToFromNames))},
        {"failure_cross", cross},
        {"failures", failures},
        {"events", applied},
        {"key_events", KeyEvents(host, first_key_event)},
    };
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ehsi::tools
