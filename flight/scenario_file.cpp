// The top level of a scenario file: its texts, start tick, world and initial variables, the list
// of events in time order, the moments for the contact sheet and the duration that must hold them
// all.
#include <algorithm>
#include <cmath>

#include "flight/scenario_reader.h"

namespace ehsi::flight::scenario_file {

// Each part is read in turn, and the first failure stops the read with error_ already filled.
// `last` is passed through events and then moments so that ReadDuration, which runs last, can
// check the duration against the latest tick in the file.
bool Reader::Read(const toml::table& root, Scenario* out) {
    if (!CheckKeys(root,
                   {"title", "description", "duration", "duration_ticks", "start_tick", "world",
                    "initial", "events", "moments"},
                   "the scenario") ||
        !ReadTexts(root, out) || !ReadStartTick(root, out) || !ReadWorld(root, out) ||
        !ReadInitial(root, out)) {
        return false;
    }
    // The latest thing in the file, which the duration must reach.
    uint64_t last = 0;
    // last_at points at the item that holds `last`, so a duration that is too short is reported
    // there.
    toml::source_region last_at;
    return ReadEvents(root, out, &last, &last_at) && ReadMoments(root, out, &last, &last_at) &&
           ReadDuration(root, last, last_at, out);
}

bool Reader::ReadTexts(const toml::table& root, Scenario* out) {
    for (const char* key : {"title", "description"}) {
        if (const toml::node* node = root.get(key)) {
            if (!node->is_string()) {
                return Fail(node->source(), std::string("'") + key + "' takes a text");
            }
            (key[0] == 't' ? out->title : out->description) = node->as_string()->get();
        }
    }
    return true;
}

bool Reader::ReadStartTick(const toml::table& root, Scenario* out) {
    if (const toml::node* node = root.get("start_tick")) {
        const std::optional<double> value = node->value<double>();
        // The upper bound is the largest 32-bit unsigned value. A value with a fraction is not
        // refused.
        if (!value || !std::isfinite(*value) || *value < 0.0 || *value > 4294967295.0) {
            return Fail(node->source(),
                        "'start_tick' takes the host's tick count at the start, "
                        "a number from 0");
        }
        out->start_tick = *value;
    }
    return true;
}

bool Reader::ReadInitial(const toml::table& root, Scenario* out) {
    const toml::node* node = root.get("initial");
    if (!node) {
        return true;
    }
    const toml::table* values = node->as_table();
    if (!values) {
        return Fail(node->source(), "'initial' is a table of variables");
    }
    // A default Action is the base, so each initial variable is set at that action's tick and is
    // then held like an event's set.
    if (!ReadVariables(*values, Action{}, &out->initial)) {
        return false;
    }
    for (Action& set : out->initial) {
        MarkHeld(&set);
    }
    return true;
}

bool Reader::ReadEvents(const toml::table& root, Scenario* out, uint64_t* last,
                        toml::source_region* last_at) {
    const toml::node* node = root.get("events");
    if (!node) {
        return true;
    }
    const toml::array* events = node->as_array();
    if (!events) {
        return Fail(node->source(), "'events' is a list of [[events]] tables");
    }
    // Event start times may stay equal or rise, but may not fall; the first event may start at any
    // tick.
    uint64_t previous = 0;
    for (const toml::node& item : *events) {
        const toml::table* event = item.as_table();
        if (!event) {
            return Fail(item.source(), "an event is a table");
        }
        const size_t before = out->actions.size();
        if (!ReadEvent(*event, item.source(), &out->actions) ||
            !ReadNote(*event, out->actions[before].tick, &out->notes)) {
            return false;
        }
        const uint64_t start = out->actions[before].tick;
        if (start < previous) {
            // ReadTime required one of 'at' or 'tick', so one of the two is present.
            const toml::node* at = event->get("at") ? event->get("at") : event->get("tick");
            return Fail(at->source(), "time goes backwards: this event at " + FormatSeconds(start) +
                                          " comes after one at " + FormatSeconds(previous));
        }
        previous = start;
        for (size_t i = before; i < out->actions.size(); ++i) {
            const Action& action = out->actions[i];
            // Ramps, and holds with an end other than ToTheEnd, reach as far as end_tick; every
            // other action counts only at its own tick. Using >= moves last_at to the later-listed
            // event when two times are equal.
            const bool lasts =
                action.kind == ActionKind::Ramp || (action.hold && action.end_tick != ToTheEnd);
            const uint64_t end = lasts ? action.end_tick : action.tick;
            if (end >= *last) {
                *last = end;
                *last_at = item.source();
            }
        }
    }
    // Repeated clicks may reach past later events: the run takes the actions in time order,
    // and in file order within a tick.
    std::stable_sort(out->actions.begin(), out->actions.end(),
                     [](const Action& a, const Action& b) { return a.tick < b.tick; });
    return true;
}

bool Reader::ReadMoment(const toml::node& item, Scenario* out, uint64_t* last,
                        toml::source_region* last_at) {
    const toml::table* table = item.as_table();
    if (!table) {
        return Fail(item.source(), "a moment is a table");
    }
    if (!CheckKeys(*table, {"at", "tick", "caption"}, "a moment")) {
        return false;
    }
    std::optional<uint64_t> tick;
    toml::source_region at;
    // The time is required, so `*tick` below is always set.
    if (!ReadTime(*table, item.source(), "at", "tick", true, &tick, &at)) {
        return false;
    }
    Moment moment{.tick = *tick, .caption = {}};
    if (const toml::node* caption = table->get("caption")) {
        if (!caption->is_string()) {
            return Fail(caption->source(), "'caption' takes a text");
        }
        moment.caption = caption->as_string()->get();
    }
    // Moments also stretch `last`, so the duration must cover the last snapshot.
    if (moment.tick >= *last) {
        *last = moment.tick;
        *last_at = at;
    }
    out->moments.push_back(moment);
    return true;
}

bool Reader::ReadMoments(const toml::table& root, Scenario* out, uint64_t* last,
                         toml::source_region* last_at) {
    const toml::node* node = root.get("moments");
    if (!node) {
        return true;
    }
    const toml::array* moments = node->as_array();
    if (!moments) {
        return Fail(node->source(), "'moments' is a list of [[moments]] tables");
    }
    for (const toml::node& item : *moments) {
        if (!ReadMoment(item, out, last, last_at)) {
            return false;
        }
    }
    // Moments may be written in any order; they come out sorted by tick, with file order kept
    // among equal ticks.
    std::stable_sort(out->moments.begin(), out->moments.end(),
                     [](const Moment& a, const Moment& b) { return a.tick < b.tick; });
    return true;
}

bool Reader::ReadDuration(const toml::table& root, uint64_t last,
                          const toml::source_region& last_at, Scenario* out) {
    std::optional<uint64_t> duration;
    toml::source_region duration_at;
    // The duration is optional. Because it is not required, the empty owner region is never used
    // for an error.
    if (!ReadTime(root, {}, "duration", "duration_ticks", false, &duration, &duration_at)) {
        return false;
    }
    if (!duration) {
        // With no duration given, the run goes TailTicks past the latest thing but never beyond
        // LongestScenario.
        out->duration = std::min(last + TailTicks, LongestScenario);
        return true;
    }
    // The error points at the latest item, not at the duration key. A duration equal to it is
    // allowed.
    if (*duration < last) {
        return Fail(last_at, "this lies at " + FormatSeconds(last) +
                                 ", after the end of the scenario at " + FormatSeconds(*duration));
    }
    out->duration = *duration;
    return true;
}

}  // namespace ehsi::flight::scenario_file
