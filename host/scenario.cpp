// Reading scenario files with toml++, checking them against the variable catalogue and the bezel's
// controls, and running them tick by tick; used by the render command and the tests.
#include "host/scenario.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "host/variable_store.h"

namespace ehsi::host {

namespace {

// Nothing runs longer than a day of simulated time.
constexpr uint64_t LongestScenario = uint64_t{24} * 3600 * ScenarioTicksPerSecond;
// Without a stated duration a scenario runs two seconds past its last event.
constexpr uint64_t TailTicks = 2 * ScenarioTicksPerSecond;
// Repeated clicks: at most this many, a quarter of a second apart unless the event says.
constexpr int64_t MostRepeats = 1000;
// Integer division, so any remainder of ScenarioTicksPerSecond over four is dropped from the
// default gap between repeated clicks.
constexpr uint64_t DefaultClickInterval = ScenarioTicksPerSecond / 4;

SourcePlace PlaceOf(const toml::source_region& region) {
    return {.line = static_cast<int>(region.begin.line),
            .column = static_cast<int>(region.begin.column)};
}

// Seventeen significant digits are enough to round-trip any double, so SetByName parses back the
// same value the file held; 0.1, for example, becomes "0.10000000000000001".
std::string FormatNumber(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// For messages only: gives the tick as seconds with %g (six significant digits) and then the exact
// tick, so a rounded seconds figure can still be matched to a tick.
std::string FormatSeconds(uint64_t tick) {
    char text[40];
    std::snprintf(text, sizeof text, "%g s (tick %llu)",
                  static_cast<double>(tick) / ScenarioTicksPerSecond,
                  static_cast<unsigned long long>(tick));
    return text;
}

// A table's entries in the order the file gives them (a table keeps its keys sorted).
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
    // The entries are first collected in the table's own key order, then stable-sorted by the line
    // and column where each key starts. Errors then name the first offending key as written, and a
    // 'set' or 'ramp' with several variables yields its actions in file order.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [key, node] : table) {
        entries.emplace_back(&key, &node);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position& pa = a.first->source().begin;
        const toml::source_position& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

// Gives the phrase for a kind as used in messages such as "it takes a number"; "?" is returned for
// a value that matches no case.
const char* KindName(VariableKind kind) {
    switch (kind) {
        case VariableKind::Numeric:
            return "a number";
        case VariableKind::Integer:
            return "an integer";
        case VariableKind::BitSet:
            return "a bit set";
        case VariableKind::Text:
            return "a text";
    }
    return "?";
}

// Reads one file; every failure records the place of the offending key or value.
class Reader {
  public:
    // file_ is kept as a reference, so the string passed in must outlive the Reader;
    // ParseScenario's own parameter does.
    Reader(const std::string& file, ScenarioError* error) : file_(file), error_(error) {}

    // Fills every field of the error and returns false, so each check can end with `return
    // Fail(...)`.
    bool Fail(const toml::source_region& where, const std::string& message) {
        error_->file = file_;
        error_->place = PlaceOf(where);
        error_->message = message;
        return false;
    }

    bool Read(const toml::table& root, Scenario* out);

  private:
    // A time in seconds or ticks from the table's `seconds_key` or `ticks_key`: exactly one.
    bool ReadTime(const toml::table& table, const toml::source_region& owner,
                  const char* seconds_key, const char* ticks_key, bool required,
                  std::optional<uint64_t>* tick, toml::source_region* where);
    bool ReadValueText(const toml::key& name, const toml::node& value, std::string* text);
    bool ReadEvent(const toml::table& table, const toml::source_region& where,
                   std::vector<Action>* actions);
    bool ReadFailures(const toml::key& key, const toml::node& node, ActionKind kind,
                      const Action& base, std::vector<Action>* actions);
    bool CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                   const char* what);

    const std::string& file_;
    ScenarioError* error_;
    // Each value is tried here, so a bad value fails at load with its place. Values from 'initial'
    // and from earlier events stay set while later ones are tried.
    VariableStore scratch_;  // values are tried here before the run takes them
};

// Runs before any other check on a table, so a misspelt key is reported ahead of the errors it
// would otherwise cause.
bool Reader::CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                       const char* what) {
    for (const auto& [key_entry, node_entry] : InFileOrder(table)) {
        const toml::key& key = *key_entry;
        if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
            return Fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + what);
        }
    }
    return true;
}

// On success *tick holds the time, or is empty when neither key is present and the time is
// optional. *where is only written when a key is present; it is the place later errors about this
// time point at.
bool Reader::ReadTime(const toml::table& table, const toml::source_region& owner,
                      const char* seconds_key, const char* ticks_key, bool required,
                      std::optional<uint64_t>* tick, toml::source_region* where) {
    const toml::node* seconds = table.get(seconds_key);
    const toml::node* ticks = table.get(ticks_key);
    if (seconds && ticks) {
        return Fail(ticks->source(),
                    std::string("give '") + seconds_key + "' or '" + ticks_key + "', not both");
    }
    if (!seconds && !ticks) {
        if (required) {
            return Fail(owner, std::string("missing '") + seconds_key + "' (seconds) or '" +
                                   ticks_key + "' (ticks)");
        }
        tick->reset();
        return true;
    }
    // value<double> also accepts a TOML integer, so `at = 3` and `at = 3.0` read the same.
    if (seconds) {
        *where = seconds->source();
        const std::optional<double> value = seconds->value<double>();
        // The range is checked on the double before converting, so a huge or infinite value cannot
        // overflow the uint64_t cast below.
        if (!value || !std::isfinite(*value) || *value < 0.0 ||
            *value * ScenarioTicksPerSecond > static_cast<double>(LongestScenario)) {
            return Fail(seconds->source(), std::string("'") + seconds_key +
                                               "' must be a number of seconds from 0 to 24 h");
        }
        *tick = static_cast<uint64_t>(std::llround(*value * ScenarioTicksPerSecond));
        return true;
    }
    *where = ticks->source();
    // A tick count must be a TOML integer: 3.0 is rejected here even though it is whole.
    const toml::value<int64_t>* value = ticks->as_integer();
    if (!value || value->get() < 0 || static_cast<uint64_t>(value->get()) > LongestScenario) {
        return Fail(ticks->source(),
                    std::string("'") + ticks_key + "' must be a whole number of ticks from 0");
    }
    *tick = static_cast<uint64_t>(value->get());
    return true;
}

// A variable's value as the text SetByName takes, tried on a scratch store.
bool Reader::ReadValueText(const toml::key& name, const toml::node& value, std::string* text) {
    // Text variables take only quoted strings. Other kinds take an integer, a float or a string,
    // so a bit set can be written as "0xC0" and left for SetByName to parse. Integers become plain
    // decimal text, and floats go through FormatNumber.
    const CatalogueEntry* entry = FindByName(name.str());
    if (!entry) {
        return Fail(name.source(), "unknown variable '" + std::string(name.str()) + "'");
    }
    if (entry->kind == VariableKind::Text) {
        if (!value.is_string()) {
            return Fail(value.source(), std::string(entry->name) + " takes a text in quotes");
        }
        *text = value.as_string()->get();
    } else if (value.is_integer()) {
        *text = std::to_string(value.as_integer()->get());
    } else if (value.is_floating_point()) {
        *text = FormatNumber(value.as_floating_point()->get());
    } else if (value.is_string()) {
        *text = value.as_string()->get();
    } else {
        return Fail(value.source(), std::string("bad value for ") + entry->name + ": it takes " +
                                        KindName(entry->kind));
    }
    std::string why;
    // Whatever SetByName reports in `why` becomes the load error, placed at the value.
    if (!scratch_.SetByName(entry->name, *text, &why)) {
        return Fail(value.source(), "bad value: " + why);
    }
    return true;
}

// Takes one failure number or an array of them. Each number becomes its own action, sharing the
// event's tick and place, and the numbers must lie from 1 to UINT32_MAX so they fit the uint32_t
// field.
bool Reader::ReadFailures(const toml::key& key, const toml::node& node, ActionKind kind,
                          const Action& base, std::vector<Action>* actions) {
    // Returns the result of Fail, so a bad array item stops the loop at the first bad entry.
    auto one = [&](const toml::node& item) {
        const toml::value<int64_t>* number = item.as_integer();
        if (!number || number->get() <= 0 || number->get() > int64_t{UINT32_MAX}) {
            return Fail(item.source(),
                        "'" + std::string(key.str()) + "' takes a host failure number, such as 20");
        }
        Action action = base;
        action.kind = kind;
        action.failure = static_cast<uint32_t>(number->get());
        actions->push_back(action);
        return true;
    };
    if (const toml::array* list = node.as_array()) {
        for (const toml::node& item : *list) {
            if (!one(item)) {
                return false;
            }
        }
        return true;
    }
    return one(node);
}

// Turns one [[events]] table into one or more actions: one per variable for set and ramp, one per
// repeat for click, and one per number for fail and repair.
bool Reader::ReadEvent(const toml::table& table, const toml::source_region& where,
                       std::vector<Action>* actions) {
    if (!CheckKeys(table,
                   {"at", "tick", "until", "until_tick", "set", "ramp", "wrap", "click", "button",
                    "fail", "repair", "repeat", "every", "every_ticks", "note"},
                   "an event")) {
        return false;
    }
    std::optional<uint64_t> start;
    std::optional<uint64_t> end;
    toml::source_region start_at;
    toml::source_region end_at;
    // Every event needs a start ('at' or 'tick'); 'until' is read here for all events but only
    // ramps may carry it.
    if (!ReadTime(table, where, "at", "tick", true, &start, &start_at) ||
        !ReadTime(table, where, "until", "until_tick", false, &end, &end_at)) {
        return false;
    }
    Action base;
    base.tick = *start;
    // The place defaults to the start time's key; set and ramp replace it with each variable's
    // name.
    base.place = PlaceOf(start_at);

    // Exactly one thing happens in an event.
    const toml::key* what = nullptr;
    // Keys are scanned in file order, so when an event holds two action keys the error points at
    // the second one.
    for (const auto& [key_entry, node_entry] : InFileOrder(table)) {
        const toml::key& key = *key_entry;
        const std::string_view name = key.str();
        if (name == "set" || name == "ramp" || name == "click" || name == "fail" ||
            name == "repair") {
            if (what) {
                return Fail(key.source(), "one event does one thing: '" + std::string(what->str()) +
                                              "' and '" + std::string(name) + "' need two events");
            }
            what = &key;
        }
    }
    if (!what) {
        return Fail(where, "an event needs one of 'set', 'ramp', 'click', 'fail' or 'repair'");
    }
    const std::string_view kind = what->str();
    // Cannot be null: `kind` is the name of a key just found in this same table.
    const toml::node& body = *table.get(kind);
    // Keys that belong to another kind of event are rejected rather than ignored, so a misplaced
    // 'until' or 'wrap' does not pass silently.
    if (end && kind != "ramp") {
        return Fail(end_at, "'until' belongs to ramps");
    }
    if (table.contains("wrap") && kind != "ramp") {
        return Fail(table.get("wrap")->source(), "'wrap' belongs to ramps");
    }
    if (table.contains("button") && kind != "click") {
        return Fail(table.get("button")->source(), "'button' belongs to clicks");
    }

    // Gives one Set action per variable, all at the event's tick. Run later applies them in file
    // order within that tick.
    if (kind == "set") {
        const toml::table* values = body.as_table();
        if (!values || values->empty()) {
            return Fail(body.source(),
                        "'set' takes a table of variables, such as "
                        "{ Heading = 90 }");
        }
        for (const auto& [name_entry, value_entry] : InFileOrder(*values)) {
            const toml::key& name = *name_entry;
            const toml::node& value = *value_entry;
            Action action = base;
            action.kind = ActionKind::Set;
            action.variable = name.str();
            action.place = PlaceOf(name.source());
            if (!ReadValueText(name, value, &action.value)) {
                return false;
            }
            actions->push_back(action);
        }
        return true;
    }
    if (kind == "ramp") {
        if (!end) {
            return Fail(what->source(), "a ramp needs 'until' (seconds) or 'until_tick'");
        }
        // An end equal to the start is allowed; RampValue then gives the target at once, because
        // tick >= end_tick is checked first.
        if (*end < *start) {
            return Fail(end_at, "the ramp ends at " + FormatSeconds(*end) +
                                    ", before it starts at " + FormatSeconds(*start));
        }
        // A wrap of 0 means the value is never wrapped; a stated wrap must be positive.
        double wrap = 0.0;
        if (const toml::node* node = table.get("wrap")) {
            const std::optional<double> value = node->value<double>();
            if (!value || !std::isfinite(*value) || *value <= 0.0) {
                return Fail(node->source(), "'wrap' takes a positive number, such as 360");
            }
            wrap = *value;
        }
        const toml::table* values = body.as_table();
        if (!values || values->empty()) {
            return Fail(body.source(),
                        "'ramp' takes a table of variables, such as "
                        "{ Heading = [350, 370] } or { Heading = 370 }");
        }
        for (const auto& [name_entry, value_entry] : InFileOrder(*values)) {
            const toml::key& name = *name_entry;
            const toml::node& value = *value_entry;
            const CatalogueEntry* entry = FindByName(name.str());
            if (!entry) {
                return Fail(name.source(), "unknown variable '" + std::string(name.str()) + "'");
            }
            // Only Numeric variables can be ramped, because Step writes them through SetNumber.
            if (entry->kind != VariableKind::Numeric) {
                return Fail(name.source(), std::string(entry->name) + " is " +
                                               KindName(entry->kind) +
                                               " and cannot be ramped; use 'set'");
            }
            Action action = base;
            action.kind = ActionKind::Ramp;
            action.end_tick = *end;
            action.wrap = wrap;
            action.variable = entry->name;
            action.place = PlaceOf(name.source());
            // Only integer and float nodes count as numbers here, so a quoted "370" is rejected.
            // Infinities and NaN are also refused.
            auto number = [](const toml::node* node) -> std::optional<double> {
                if (!node || !(node->is_integer() || node->is_floating_point())) {
                    return std::nullopt;
                }
                const std::optional<double> v = node->value<double>();
                return v && std::isfinite(*v) ? v : std::nullopt;
            };
            // [from, to] fixes both ends. A lone number leaves has_from false, and Step then
            // starts the ramp from the variable's value at the ramp's first tick. Example: {
            // Heading = [350, 370] } with wrap = 360 runs 350 → 360 (shown as 0) → 10.
            if (const toml::array* pair = value.as_array()) {
                const std::optional<double> from =
                    pair->size() == 2 ? number(pair->get(0)) : std::nullopt;
                const std::optional<double> to =
                    pair->size() == 2 ? number(pair->get(1)) : std::nullopt;
                if (!from || !to) {
                    return Fail(value.source(),
                                "bad value: a ramp takes [from, to] or a target "
                                "number");
                }
                action.has_from = true;
                action.from = *from;
                action.to = *to;
            } else if (const std::optional<double> to = number(&value)) {
                action.to = *to;
            } else {
                return Fail(value.source(),
                            "bad value: a ramp takes [from, to] or a target number");
            }
            actions->push_back(action);
        }
        return true;
    }
    // A click names a control or gives a point. The point must lie in the square from 0 to
    // PaintedSize - 1 on both axes.
    if (kind == "click") {
        Action action = base;
        action.kind = ActionKind::Click;
        if (const toml::value<std::string>* name = body.as_string()) {
            action.control = FindControl(name->get());
            if (!action.control) {
                return Fail(body.source(), "unknown control '" + name->get() +
                                               "'; the controls are " + ControlNameList());
            }
        } else if (const toml::array* point = body.as_array(); point && point->size() == 2 &&
                                                               point->get(0)->is_integer() &&
                                                               point->get(1)->is_integer()) {
            const int64_t x = point->get(0)->as_integer()->get();
            const int64_t y = point->get(1)->as_integer()->get();
            if (x < 0 || y < 0 || x >= PaintedSize || y >= PaintedSize) {
                return Fail(body.source(), "the point lies outside the gauge (0 to " +
                                               std::to_string(PaintedSize - 1) + ")");
            }
            action.x = static_cast<int>(x);
            action.y = static_cast<int>(y);
        } else {
            return Fail(body.source(),
                        "'click' takes a control's name, such as \"NAV\", or a point [x, y]");
        }
        // Without 'button', the click keeps the button value Action starts with.
        if (const toml::node* button = table.get("button")) {
            const toml::value<std::string>* name = button->as_string();
            if (name && name->get() == "left") {
                action.button = MouseButton::Left;
            } else if (name && name->get() == "right") {
                action.button = MouseButton::Right;
            } else {
                return Fail(button->source(), "'button' is \"left\" or \"right\"");
            }
        }
        // A knob turned by several clicks: `repeat` clicks, `every` seconds apart.
        int64_t repeat = 1;
        // Up to MostRepeats clicks, so one event cannot fill memory with actions.
        if (const toml::node* node = table.get("repeat")) {
            const toml::value<int64_t>* count = node->as_integer();
            if (!count || count->get() < 1 || count->get() > MostRepeats) {
                return Fail(node->source(), "'repeat' takes a number of clicks from 1 to " +
                                                std::to_string(MostRepeats));
            }
            repeat = count->get();
        }
        std::optional<uint64_t> every;
        toml::source_region every_at;
        // The gap may be given in seconds or in ticks, and is optional; a gap of zero would stack
        // every click on one tick, so it is refused.
        if (!ReadTime(table, where, "every", "every_ticks", false, &every, &every_at)) {
            return false;
        }
        if (every && *every == 0) {
            return Fail(every_at, "clicks must be at least one tick apart");
        }
        // Click i falls at start + i × step. Example: repeat = 3 with every = 0.5 gives clicks at
        // the start, 0.5 s and 1 s later; the later ones may pass events that follow in the file.
        const uint64_t step = every ? *every : DefaultClickInterval;
        for (int64_t i = 0; i < repeat; ++i) {
            Action click = action;
            click.tick = action.tick + static_cast<uint64_t>(i) * step;
            actions->push_back(click);
        }
        return true;
    }
    // Only fail and repair reach here, and the click-only keys are rejected for them. 'note' is
    // allowed in any event and is not read.
    for (const char* key : {"repeat", "every", "every_ticks"}) {
        if (const toml::node* node = table.get(key)) {
            return Fail(node->source(), std::string("'") + key + "' belongs to clicks");
        }
    }
    // A fail and a repair both take the same failure-number body and differ only in the kind.
    return ReadFailures(*what, body, kind == "fail" ? ActionKind::Fail : ActionKind::Repair, base,
                        actions);
}

bool Reader::Read(const toml::table& root, Scenario* out) {
    if (!CheckKeys(root,
                   {"title", "description", "duration", "duration_ticks", "start_tick", "initial",
                    "events", "moments"},
                   "the scenario")) {
        return false;
    }
    // The first letter tells the two keys apart: 't' stores into title, anything else into
    // description.
    for (const char* key : {"title", "description"}) {
        if (const toml::node* node = root.get(key)) {
            if (!node->is_string()) {
                return Fail(node->source(), std::string("'") + key + "' takes a text");
            }
            (key[0] == 't' ? out->title : out->description) = node->as_string()->get();
        }
    }
    // Read as a double so large counts fit. It is capped at 4294967295 and added to each run tick
    // when the host's tick is set.
    if (const toml::node* node = root.get("start_tick")) {
        const std::optional<double> value = node->value<double>();
        if (!value || !std::isfinite(*value) || *value < 0.0 || *value > 4294967295.0) {
            return Fail(node->source(),
                        "'start_tick' takes the host's tick count at the start, "
                        "a number from 0");
        }
        out->start_tick = *value;
    }
    // Initial values are Set actions without a tick. ScenarioRun applies them in file order when
    // it is built, before the first step.
    if (const toml::node* node = root.get("initial")) {
        const toml::table* values = node->as_table();
        if (!values) {
            return Fail(node->source(), "'initial' is a table of variables");
        }
        for (const auto& [name_entry, value_entry] : InFileOrder(*values)) {
            const toml::key& name = *name_entry;
            const toml::node& value = *value_entry;
            Action action;
            action.kind = ActionKind::Set;
            action.variable = name.str();
            action.place = PlaceOf(name.source());
            if (!ReadValueText(name, value, &action.value)) {
                return false;
            }
            out->initial.push_back(action);
        }
    }
    // `last` becomes the latest tick any action, ramp end or moment reaches; `last_at` is where
    // that item sits, for the duration check.
    uint64_t last = 0;
    toml::source_region last_at;
    if (const toml::node* node = root.get("events")) {
        const toml::array* events = node->as_array();
        if (!events) {
            return Fail(node->source(), "'events' is a list of [[events]] tables");
        }
        // Events must start in non-decreasing time in file order; equal times are allowed.
        uint64_t previous = 0;
        for (const toml::node& item : *events) {
            const toml::table* event = item.as_table();
            if (!event) {
                return Fail(item.source(), "an event is a table");
            }
            const size_t before = out->actions.size();
            if (!ReadEvent(*event, item.source(), &out->actions)) {
                return false;
            }
            // The first action an event produced carries the event's start tick; repeated clicks
            // only add later ticks after it.
            const Action& first = out->actions[before];
            if (first.tick < previous) {
                // One of the two keys exists, because ReadTime required 'at' or 'tick' for every
                // event.
                const toml::node* at = event->get("at") ? event->get("at") : event->get("tick");
                return Fail(at->source(), "time goes backwards: this event at " +
                                              FormatSeconds(first.tick) + " comes after one at " +
                                              FormatSeconds(previous));
            }
            previous = first.tick;
            for (size_t i = before; i < out->actions.size(); ++i) {
                const Action& action = out->actions[i];
                // A ramp reaches to its end tick; any other action reaches only to its own tick.
                const uint64_t end =
                    action.kind == ActionKind::Ramp ? action.end_tick : action.tick;
                // With >=, the latest item in file order wins a tie, so the error points at it.
                if (end >= last) {
                    last = end;
                    last_at = item.source();
                }
            }
        }
    }
    // Repeated clicks may reach past later events: the run takes the actions in time order,
    // and in file order within a tick.
    std::stable_sort(out->actions.begin(), out->actions.end(),
                     [](const Action& a, const Action& b) { return a.tick < b.tick; });
    // Moments are tick-stamped captions. They extend `last` like events do, and are sorted stably
    // by tick, so moments at the same tick keep their file order.
    if (const toml::node* node = root.get("moments")) {
        const toml::array* moments = node->as_array();
        if (!moments) {
            return Fail(node->source(), "'moments' is a list of [[moments]] tables");
        }
        for (const toml::node& item : *moments) {
            const toml::table* table = item.as_table();
            if (!table) {
                return Fail(item.source(), "a moment is a table");
            }
            if (!CheckKeys(*table, {"at", "tick", "caption"}, "a moment")) {
                return false;
            }
            std::optional<uint64_t> tick;
            toml::source_region at;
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
            if (moment.tick >= last) {
                last = moment.tick;
                last_at = at;
            }
            out->moments.push_back(moment);
        }
        std::stable_sort(out->moments.begin(), out->moments.end(),
                         [](const Moment& a, const Moment& b) { return a.tick < b.tick; });
    }
    // The duration is optional, so the empty region passed as owner is never used for an error.
    std::optional<uint64_t> duration;
    toml::source_region duration_at;
    if (!ReadTime(root, {}, "duration", "duration_ticks", false, &duration, &duration_at)) {
        return false;
    }
    if (duration) {
        // A stated duration must cover every event and moment; the error points at the latest one.
        if (*duration < last) {
            return Fail(last_at, "this lies at " + FormatSeconds(last) +
                                     ", after the end of the scenario at " +
                                     FormatSeconds(*duration));
        }
        out->duration = *duration;
    } else {
        // Without a duration the run ends TailTicks after the latest item, capped at a day. For
        // example, a last event at 10 s gives 12 s.
        out->duration = std::min(last + TailTicks, LongestScenario);
    }
    return true;
}

}  // namespace

// Gives "file:line:column: message", or "file: message" when no place was recorded, such as a file
// that cannot be opened.
std::string ScenarioError::ToString() const {
    if (place.line <= 0) {
        return file + ": " + message;
    }
    return file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
           message;
}

// toml::parse reports syntax errors by throwing parse_error, which is caught here and turned into
// a ScenarioError with the parser's place.
bool ParseScenario(std::string_view text, const std::string& file, Scenario* scenario,
                   ScenarioError* error) {
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& failure) {
        error->file = file;
        error->place = PlaceOf(failure.source());
        error->message = std::string(failure.description());
        return false;
    }
    // The scenario is built in a local and moved out only on success, so a failed read leaves
    // *scenario as it was.
    Scenario out;
    out.file = file;
    Reader reader(file, error);
    if (!reader.Read(root, &out)) {
        return false;
    }
    *scenario = std::move(out);
    return true;
}

bool LoadScenario(const std::string& path, Scenario* scenario, ScenarioError* error) {
    // Opened in binary mode so the text reaches the parser byte for byte, with no newline
    // translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = {.file = path, .place = {}, .message = "cannot open the file"};
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return ParseScenario(text, path, scenario, error);
}

// Interpolates linearly from `from` (or `start`) to `to` between the ramp's tick and end tick. The
// value is held at `from` before and at `to` after, so zero-length ramps never divide. Example:
// 350 → 370 over ticks 100..200 gives 360 at tick 150, which a wrap of 360 turns into 0, and 5 at
// tick 175.
double RampValue(const Action& ramp, double start, uint64_t tick) {
    const double from = ramp.has_from ? ramp.from : start;
    double value;
    if (tick >= ramp.end_tick) {
        value = ramp.to;
    } else if (tick <= ramp.tick) {
        value = from;
    } else {
        const double part =
            static_cast<double>(tick - ramp.tick) / static_cast<double>(ramp.end_tick - ramp.tick);
        value = from + (ramp.to - from) * part;
    }
    if (ramp.wrap > 0.0) {
        value = std::fmod(value, ramp.wrap);
        // fmod keeps the sign of its first argument, so a negative result is moved up into [0,
        // wrap): -10 with wrap 360 gives 350.
        if (value < 0.0) {
            value += ramp.wrap;
        }
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Running

ScenarioRun::ScenarioRun(const Scenario& scenario, Host& host)
    : scenario_(scenario), host_(host), ramp_start_(scenario.actions.size(), 0.0) {
    // Errors are ignored here because every initial value already passed SetByName on the scratch
    // store at load.
    std::string ignored;
    for (const Action& action : scenario_.initial) {
        host_.variables().SetByName(action.variable, action.value, &ignored);
    }
}

// Advances one tick and applies what happens at it. Ramps are written every tick they span, then
// the host gets the new tick and updates. Returns false once finished, or when an action fails
// with *error filled.
bool ScenarioRun::Step(std::string* error) {
    if (finished()) {
        return false;
    }
    ++tick_;
    // applied_ describes only what this step did, so it is emptied before each tick.
    applied_.clear();
    const auto now = static_cast<uint64_t>(tick_);
    // In file order: what happens now, and the ramps that run through now.
    for (size_t i = 0; i < scenario_.actions.size() && scenario_.actions[i].tick <= now; ++i) {
        const Action& action = scenario_.actions[i];
        if (action.kind != ActionKind::Ramp) {
            if (action.tick == now && !Apply(action, error)) {
                return false;
            }
            continue;
        }
        // After its end tick a ramp stops writing; its last write at end_tick left the variable at
        // `to`.
        if (now > action.end_tick) {
            continue;
        }
        // FindByName cannot fail here: the ramp's variable was looked up at load.
        const Token token = FindByName(action.variable)->token;
        // A ramp's start value is captured on its first tick and kept by action index in
        // ramp_start_. Without 'from' it begins at whatever the variable holds then, including a
        // 'set' placed before it in the same tick.
        if (action.tick == now) {
            ramp_start_[i] = host_.variables().Number(token);
            char text[160];
            std::snprintf(text, sizeof text, "ramp %s %g -> %g until %g s", action.variable.c_str(),
                          action.has_from ? action.from : ramp_start_[i], action.to,
                          static_cast<double>(action.end_tick) / ScenarioTicksPerSecond);
            applied_.push_back(text);
        }
        // Written on every tick of the ramp, so a 'set' of the same variable during the ramp lasts
        // only until the ramp's next write.
        host_.variables().SetNumber(token, RampValue(action, ramp_start_[i], now));
    }
    // The host tick is the scenario's start_tick plus the run tick. Update comes after all of this
    // tick's changes, so it sees them together.
    host_.SetTick(scenario_.start_tick + static_cast<double>(now));
    host_.Update();
    return true;
}

// Carries out one timed action and records a line describing it in applied_. Only a failing
// SetByName makes it return false.
bool ScenarioRun::Apply(const Action& action, std::string* error) {
    switch (action.kind) {
        case ActionKind::Set:
            if (!host_.variables().SetByName(action.variable, action.value, error)) {
                return false;
            }
            applied_.push_back("set " + action.variable + " = " + action.value);
            return true;
        case ActionKind::Fail:
            failures_.insert(action.failure);
            applied_.push_back("fail " + std::to_string(action.failure));
            return true;
        case ActionKind::Repair:
            failures_.erase(action.failure);
            applied_.push_back("repair " + std::to_string(action.failure));
            return true;
        case ActionKind::Click: {
            // A named control is clicked through the host's control lookup, a point through a raw
            // click. Both give a ClickResult, whose x and y describe a point click in the log.
            const ClickResult click = action.control
                                          ? host_.ClickControl(*action.control, action.button)
                                          : host_.Click(action.x, action.y, action.button);
            std::string text = "click ";
            text += action.control ? ControlInfo(*action.control).name
                                   : std::to_string(click.x) + "," + std::to_string(click.y);
            text += action.button == MouseButton::Left ? " left" : " right";
            if (!click.taken()) {
                text += " (no area takes it)";
            }
            applied_.push_back(text);
            return true;
        }
        // Ramps are handled in Step and never reach here.
        case ActionKind::Ramp:
            break;
    }
    return true;
}

}  // namespace ehsi::host
