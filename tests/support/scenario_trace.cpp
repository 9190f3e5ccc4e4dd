// Recording a scenario trace: the scenario runs as it always does, while the host's handler watch
// notes the variables at each click and every pass's results are copied out after it.
#include "tests/support/scenario_trace.h"

#include <memory>
#include <utility>

namespace ehsi::test {

// Reads each catalogue entry by its kind, so index i of the snapshot matches Catalogue[i]; a text
// the store lacks is recorded with has_text false and an empty text, which keeps a missing text
// apart from an empty one.
cases::TraceVariables TraceSnapshot(const host::VariableStore& variables) {
    cases::TraceVariables snapshot;
    for (size_t i = 0; i < CatalogueCount; ++i) {
        const CatalogueEntry& entry = Catalogue[i];
        cases::TraceValue& value = snapshot[i];
        switch (entry.kind) {
            case VariableKind::Numeric:
                value.number = variables.Number(entry.token);
                break;
            case VariableKind::Integer:
            case VariableKind::BitSet:
                value.integer = variables.Integer(entry.token);
                break;
            case VariableKind::Text: {
                const char* text = variables.Text(entry.token);
                value.has_text = text != nullptr;
                value.text = text ? text : "";
                break;
            }
        }
    }
    return snapshot;
}

namespace {

// Copies every element's result after a pass; an axis without a value is written as 0.0, so only
// axes that have a value carry the host's number.
std::vector<cases::TraceElement> Results(const host::Host& host) {
    std::vector<cases::TraceElement> elements(host.element_count());
    for (size_t i = 0; i < elements.size(); ++i) {
        const host::ElementResult& result = host.result(i);
        cases::TraceElement& element = elements[i];
        for (size_t axis = 0; axis < cases::TraceAxes; ++axis) {
            element.has_value[axis] = result.has_value[axis];
            element.value[axis] = result.has_value[axis] ? result.value[axis] : 0.0;
        }
        element.hidden = result.hidden;
        element.text = host.text(static_cast<host::Element>(i));
    }
    return elements;
}

}  // namespace

bool RecordScenario(const std::string& module, const flight::Scenario& scenario,
                    const std::string& name, cases::ScenarioTrace* trace, std::string* error) {
    // Filled by the watch during a step; each pass takes them with std::exchange, which leaves the
    // vector empty for the next step.
    std::vector<cases::TraceClick> clicks;  // of the step under way
    const std::unique_ptr<host::Host> host = host::Host::Load(module, error);
    if (!host) {
        return false;
    }
    // Turning the call log off keeps it from growing with every pass of a long scenario.
    host->set_call_log(false);
    // The watch runs at each handled click, so every click records the variables as they stood at
    // that moment, with its area, local point and flags.
    host->set_handler_watch([&](const host::ClickResult& click) {
        clicks.push_back({.variables = TraceSnapshot(host->variables()),
                          .area = static_cast<uint32_t>(*click.area),
                          .point = click.local,
                          .flags = click.flags});
    });
    *trace = cases::ScenarioTrace{.name = name, .passes = {}};
    flight::ScenarioRun run(scenario, *host);
    // The count of key events already copied into passes, so each pass takes only the events added
    // since the one before.
    size_t keys_seen = 0;
    std::string why;
    // Only handlers send key events, so the variables after a step are those its update read.
    while (run.Step(&why)) {
        cases::TracePass& pass = trace->passes.emplace_back();
        pass.tick = static_cast<uint64_t>(run.tick());
        pass.clicks = std::exchange(clicks, {});
        pass.variables = TraceSnapshot(host->variables());
        const std::vector<host::KeyEventRecord>& keys = host->key_events();
        for (; keys_seen < keys.size(); ++keys_seen) {
            pass.keys.push_back({keys[keys_seen].id, keys[keys_seen].value});
        }
        pass.elements = Results(*host);
        // With no clicks in the step, a key event can only have come from the update pass itself,
        // so the recorded variables would not be the ones that update read; recording stops with
        // an error.
        if (pass.clicks.empty() && !pass.keys.empty()) {
            *error = cases::Format(
                "%s tick %lld: the update pass sent a key event, which changes "
                "the variables in the middle of the pass",
                name.c_str(), static_cast<long long>(run.tick()));
            return false;
        }
    }
    // The watch's lambda captures this function's locals by reference, so it is cleared before
    // they go out of scope.
    host->set_handler_watch(nullptr);
    return true;
}

}  // namespace ehsi::test
