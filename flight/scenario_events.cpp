// One [[events]] table of a scenario file: its start and end, the one thing it does (set, ramp,
// click, fail, repair, or a world event), the keys that belong only to some of those, and the
// actions it becomes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>

#include "flight/scenario_reader.h"
#include "host/variable_store.h"

namespace ehsi::flight::scenario_file {

using design::DesignSize;
using host::ControlNameList;
using host::FindByName;
using host::FindControl;
using host::MouseButton;

namespace {

// A ramp's end point: a finite TOML integer or float.
std::optional<double> FiniteNumber(const toml::node* node) {
    // Only integer or float nodes count as numbers, so a null node, a string such as "350", a
    // boolean or an array is refused here before any conversion is tried.
    if (!node || !(node->is_integer() || node->is_floating_point())) {
        return std::nullopt;
    }
    const std::optional<double> value = node->value<double>();
    // An integer converts to double too. TOML floats may be inf or nan, and those are refused so a
    // ramp never heads for a non-finite end.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// A direction's full turn in its unit, read from the catalogue: degrees (from north or from the
// nose) turn through 360, radians through 2π. Any other variable is not a direction.
std::optional<double> FullTurn(const CatalogueEntry& entry) {
    const std::string_view unit = entry.unit;
    // This is a prefix match, so every unit text that begins with "degrees" turns through 360.
    // "radians" must match the whole unit text.
    if (unit.starts_with("degrees")) {
        return 360.0;
    }
    if (unit == "radians") {
        return 2.0 * std::numbers::pi;
    }
    return std::nullopt;
}

std::string FormatTurn(double turn) {
    char text[32];
    // Sixteen significant digits show the exact turn, so 2π prints as 6.283185307179586 and not as
    // a rounded figure that could look equal to a mismatched wrap. 360 prints as 360.
    std::snprintf(text, sizeof text, "%.16g", turn);
    return text;
}

}  // namespace

// Unknown keys are refused first, then the start (required) and the end (optional) times are read,
// then the single thing the event does. `*start` and `*what` can be dereferenced afterwards
// because ReadTime with required = true and FindWhat each fail unless they filled their result.
// The note is not read here: ReadEvents reads it after this returns.
bool Reader::ReadEvent(const toml::table& table, const toml::source_region& where,
                       std::vector<Action>* actions) {
    if (!CheckKeys(
            table,
            {"at", "tick", "until", "until_tick", "set", "ramp", "wrap", "click", "button", "fail",
             "repair", "repeat", "every", "every_ticks", "note", "fly", "heading", "tune", "gps"},
            "an event")) {
        return false;
    }
    std::optional<uint64_t> start;
    std::optional<uint64_t> end;
    toml::source_region start_at;
    toml::source_region end_at;
    const toml::key* what = nullptr;
    if (!ReadTime(table, where, "at", "tick", true, &start, &start_at) ||
        !ReadTime(table, where, "until", "until_tick", false, &end, &end_at) ||
        !FindWhat(table, where, &what)) {
        return false;
    }
    // Each reader copies this base action, so every action the event produces starts at the
    // event's tick, with the place of its 'at' or 'tick' key until a reader overrides the place.
    Action base;
    base.tick = *start;
    base.place = PlaceOf(start_at);
    const Event event{.table = table,
                      .where = where,
                      .what = *what,
                      .body = *table.get(what->str()),
                      .base = base,
                      .end = end,
                      .end_at = end_at};
    // Keys that belong to another kind of event ('until', 'wrap', 'button', 'repeat', 'every') are
    // refused before the kind's own reader runs.
    if (!CheckBelongs(event)) {
        return false;
    }
    const std::string_view kind = what->str();
    if (kind == "set") {
        return ReadSet(event, actions);
    }
    if (kind == "ramp") {
        return ReadRamp(event, actions);
    }
    if (kind == "click") {
        return ReadClick(event, actions);
    }
    if (kind == "fail" || kind == "repair") {
        return ReadFailures(event, actions);
    }
    // FindWhat only accepts set, ramp, click, fail, repair or a key in WorldEventKeys, so anything
    // that reaches this line is a world key.
    return ReadWorldEvent(event, actions);
}

// An event's note, kept with the tick at which the event happens.
bool Reader::ReadNote(const toml::table& table, uint64_t tick, std::vector<ScenarioNote>* notes) {
    const toml::node* node = table.get("note");
    // A missing note is not an error.
    if (!node) {
        return true;
    }
    if (!node->is_string()) {
        return Fail(node->source(), "'note' takes a text");
    }
    // The caller passes the tick of the event's first action, so the note sits at the event's
    // start.
    notes->push_back({.tick = tick, .text = node->as_string()->get()});
    return true;
}

// Exactly one thing happens in an event.
bool Reader::FindWhat(const toml::table& table, const toml::source_region& where,
                      const toml::key** what) {
    // The keys are walked in file order, so a clash names the earlier key first and points at the
    // later one. For example, 'set' followed by 'click' is reported at 'click' as "'set' and
    // 'click' need two events".
    for (const auto& [key_entry, node_entry] : InFileOrder(table)) {
        const toml::key& key = *key_entry;
        const std::string_view name = key.str();
        const bool on_world = std::find(std::begin(WorldEventKeys), std::end(WorldEventKeys),
                                        name) != std::end(WorldEventKeys);
        if (name == "set" || name == "ramp" || name == "click" || name == "fail" ||
            name == "repair" || on_world) {
            if (*what) {
                return Fail(key.source(), "one event does one thing: '" +
                                              std::string((*what)->str()) + "' and '" +
                                              std::string(name) + "' need two events");
            }
            *what = &key;
        }
    }
    // With no key naming a thing to do, the error points at the whole event table.
    if (!*what) {
        return Fail(where,
                    "an event needs one of 'set', 'ramp', 'click', 'fail' or 'repair', or over "
                    "a world 'fly', 'heading', 'tune' or 'gps'");
    }
    return true;
}

bool Reader::CheckBelongs(const Event& event) {
    const std::string_view kind = event.what.str();
    // 'until' and 'until_tick' both arrive here as event.end. They pass only on a ramp, or on a
    // set when world_ tests true.
    if (event.end && kind != "ramp" && !(kind == "set" && world_)) {
        return Fail(event.end_at, "'until' belongs to ramps, and to sets over a world");
    }
    if (const toml::node* wrap = event.table.get("wrap"); wrap && kind != "ramp") {
        return Fail(wrap->source(), "'wrap' belongs to ramps");
    }
    if (const toml::node* button = event.table.get("button"); button && kind != "click") {
        return Fail(button->source(), "'button' belongs to clicks");
    }
    // All three repeat keys belong to clicks only; the first one found on another kind is
    // reported.
    for (const char* key : {"repeat", "every", "every_ticks"}) {
        if (const toml::node* node = event.table.get(key); node && kind != "click") {
            return Fail(node->source(), std::string("'") + key + "' belongs to clicks");
        }
    }
    return true;
}

bool Reader::ReadSet(const Event& event, std::vector<Action>* actions) {
    const toml::table* values = event.body.as_table();
    // An empty table is refused as well as a non-table, so a set always yields at least one
    // action.
    if (!values || values->empty()) {
        return Fail(event.body.source(),
                    "'set' takes a table of variables, such as "
                    "{ Heading = 90 }");
    }
    // Remembering where this event's actions begin means only they are marked as held below, not
    // the actions of earlier events.
    const size_t first = actions->size();
    if (!ReadVariables(*values, event.base, actions)) {
        return false;
    }
    // The end is checked after the variables, so a bad variable is reported first. An end equal to
    // the start is allowed.
    if (event.end && *event.end < event.base.tick) {
        return Fail(event.end_at, "the value is held until " + FormatSeconds(*event.end) +
                                      ", before it is set at " + FormatSeconds(event.base.tick));
    }
    for (size_t i = first; i < actions->size(); ++i) {
        MarkHeld(&(*actions)[i]);
        // With an end, each action is held up to that tick. ReadEvents then counts the end_tick,
        // not the start, when it finds the latest time in the file.
        if (event.end) {
            (*actions)[i].hold = true;
            (*actions)[i].end_tick = *event.end;
        }
    }
    return true;
}

bool Reader::ReadRamp(const Event& event, std::vector<Action>* actions) {
    // A ramp needs an end time. An end equal to the start passes the next check.
    if (!event.end) {
        return Fail(event.what.source(), "a ramp needs 'until' (seconds) or 'until_tick'");
    }
    if (*event.end < event.base.tick) {
        return Fail(event.end_at, "the ramp ends at " + FormatSeconds(*event.end) +
                                      ", before it starts at " + FormatSeconds(event.base.tick));
    }
    // A wrap of 0 means no wrapping, and ReadRampValue checks directions only when the wrap is
    // above 0. value<double> also accepts an integer such as 360.
    double wrap = 0.0;
    if (const toml::node* node = event.table.get("wrap")) {
        const std::optional<double> value = node->value<double>();
        if (!value || !std::isfinite(*value) || *value <= 0.0) {
            return Fail(node->source(),
                        "'wrap' takes the full turn of the ramp's directions: 360 for degrees");
        }
        wrap = *value;
    }
    const toml::table* values = event.body.as_table();
    if (!values || values->empty()) {
        return Fail(event.body.source(),
                    "'ramp' takes a table of variables, such as "
                    "{ Heading = [350, 370] } or { Heading = 370 }");
    }
    // Each variable becomes its own Ramp action, sharing the event's start, end and wrap. ReadTurn
    // may then replace that action's wrap with the variable's exact turn.
    for (const auto& [name, value] : InFileOrder(*values)) {
        Action action = event.base;
        action.kind = ActionKind::Ramp;
        action.end_tick = *event.end;
        action.wrap = wrap;
        if (!ReadRampValue(*name, *value, &action)) {
            return false;
        }
        actions->push_back(std::move(action));
    }
    return true;
}

// One variable of a ramp: a numeric variable, and [from, to] or a target number.
bool Reader::ReadRampValue(const toml::key& name, const toml::node& value, Action* action) {
    const CatalogueEntry* entry = FindByName(name.str());
    if (!entry) {
        return Fail(name.source(), "unknown variable '" + std::string(name.str()) + "'");
    }
    // Only numeric variables can be ramped; any other kind is sent to 'set' by the message.
    if (entry->kind != VariableKind::Numeric) {
        return Fail(name.source(), std::string(entry->name) + " holds a value of kind '" +
                                       VariableKindName(entry->kind) +
                                       "' and cannot be ramped; use 'set'");
    }
    // The direction check runs before the action is filled, so a mismatched wrap fails even if the
    // value itself is well formed.
    if (action->wrap > 0.0 && !ReadTurn(name, *entry, action)) {
        return false;
    }
    action->variable = entry->name;
    action->token = entry->token;
    // The action's place moves from the event's start key to this variable's name.
    action->place = PlaceOf(name.source());
    const char* const takes = "bad value: a ramp takes [from, to] or a target number";
    if (const toml::array* pair = value.as_array()) {
        // A pair counts only with exactly two elements that are both finite numbers; any other
        // size leaves both ends empty and is refused.
        const std::optional<double> from =
            pair->size() == 2 ? FiniteNumber(pair->get(0)) : std::nullopt;
        const std::optional<double> to =
            pair->size() == 2 ? FiniteNumber(pair->get(1)) : std::nullopt;
        if (!from || !to) {
            return Fail(value.source(), takes);
        }
        action->has_from = true;
        action->from = *from;
        action->to = *to;
        return true;
    }
    // Only `to` is set here; has_from and from stay as copied from the event's base action.
    const std::optional<double> to = FiniteNumber(&value);
    if (!to) {
        return Fail(value.source(), takes);
    }
    action->to = *to;
    return true;
}

// A wrapped ramp says its variables are directions: each must be one, turning through the wrap.
// The ramp then wraps by the variable's exact turn (2π for 6.283185).
bool Reader::ReadTurn(const toml::key& name, const CatalogueEntry& entry, Action* action) {
    const std::optional<double> turn = FullTurn(entry);
    if (!turn) {
        return Fail(name.source(), std::string(entry.name) + " is not a direction (" + entry.unit +
                                       "): 'wrap' turns directions only; ramp it in an event "
                                       "without 'wrap'");
    }
    // The tolerance is relative to the turn: 0.00036 for 360, and about 6.28e-6 for 2π. So wrap =
    // 6.283185, off by about 3.1e-7, passes for a radians variable, while the same wrap on a
    // degrees variable fails.
    if (std::fabs(action->wrap - *turn) > 1e-6 * *turn) {
        return Fail(name.source(), std::string(entry.name) + " turns through " + FormatTurn(*turn) +
                                       " (" + entry.unit +
                                       "), not wrap = " + FormatTurn(action->wrap) +
                                       "; ramp it in an event of its own");
    }
    // Storing the exact turn means a rounded wrap written in the file never sets the ramp's
    // period.
    action->wrap = *turn;
    return true;
}

bool Reader::ReadClick(const Event& event, std::vector<Action>* actions) {
    Action action = event.base;
    action.kind = ActionKind::Click;
    int64_t repeat = 1;
    uint64_t step = DefaultClickInterval;
    // The target, the button and the repeats are read in that order, so the first bad key in that
    // order is the one reported.
    if (!ReadClickTarget(event.body, &action) || !ReadButton(event.table, &action) ||
        !ReadRepeats(event, &repeat, &step)) {
        return false;
    }
    for (int64_t i = 0; i < repeat; ++i) {
        Action click = action;
        // Clicks are spaced by step ticks from the event's start. For example, tick 100 with
        // repeat = 3 and every_ticks = 5 gives clicks at 100, 105 and 110.
        click.tick = action.tick + static_cast<uint64_t>(i) * step;
        actions->push_back(click);
    }
    return true;
}

// A painted control by name, or a point of the face.
bool Reader::ReadClickTarget(const toml::node& body, Action* action) {
    // A string names a painted control. An unknown name is refused with the list of known ones.
    if (const toml::value<std::string>* name = body.as_string()) {
        action->control = FindControl(name->get());
        if (!action->control) {
            return Fail(body.source(), "unknown control '" + name->get() + "'; the controls are " +
                                           ControlNameList());
        }
        return true;
    }
    const toml::array* point = body.as_array();
    // The size check comes first, so get(0) and get(1) are only read when both elements exist.
    // Float coordinates are refused.
    if (!point || point->size() != 2 || !point->get(0)->is_integer() ||
        !point->get(1)->is_integer()) {
        return Fail(body.source(),
                    "'click' takes a control's name, such as \"NAV\", or a point [x, y]");
    }
    const int64_t x = point->get(0)->as_integer()->get();
    const int64_t y = point->get(1)->as_integer()->get();
    // Both coordinates must lie in 0 to DesignSize - 1, which also keeps the casts to int below in
    // range.
    if (x < 0 || y < 0 || x >= design::DesignSize || y >= design::DesignSize) {
        return Fail(body.source(), "the point lies outside the gauge (0 to " +
                                       std::to_string(design::DesignSize - 1) + ")");
    }
    action->x = static_cast<int>(x);
    action->y = static_cast<int>(y);
    return true;
}

bool Reader::ReadButton(const toml::table& table, Action* action) {
    const toml::node* button = table.get("button");
    // With no 'button' key, the click keeps the button copied from the event's base action.
    if (!button) {
        return true;
    }
    const toml::value<std::string>* name = button->as_string();
    if (name && name->get() == "left") {
        action->button = MouseButton::Left;
    } else if (name && name->get() == "right") {
        action->button = MouseButton::Right;
    } else {
        return Fail(button->source(), "'button' is \"left\" or \"right\"");
    }
    return true;
}

// A knob turned by several clicks: `repeat` clicks, `every` seconds apart.
bool Reader::ReadRepeats(const Event& event, int64_t* repeat, uint64_t* step) {
    if (const toml::node* node = event.table.get("repeat")) {
        const toml::value<int64_t>* count = node->as_integer();
        // Only integers from 1 to MostRepeats pass; a float such as 2.0 is refused.
        if (!count || count->get() < 1 || count->get() > MostRepeats) {
            return Fail(node->source(), "'repeat' takes a number of clicks from 1 to " +
                                            std::to_string(MostRepeats));
        }
        *repeat = count->get();
    }
    std::optional<uint64_t> every;
    toml::source_region every_at;
    // 'every' in seconds is rounded to whole ticks, so a value small enough to round to tick 0 is
    // refused by the next check, just like every_ticks = 0.
    if (!ReadTime(event.table, event.where, "every", "every_ticks", false, &every, &every_at)) {
        return false;
    }
    if (every && *every == 0) {
        return Fail(every_at, "clicks must be at least one tick apart");
    }
    if (every) {
        *step = *every;
    }
    return true;
}

// One host failure number or a list of them.
bool Reader::ReadFailures(const Event& event, std::vector<Action>* actions) {
    // Apart from the action kind, 'fail' and 'repair' are read the same way.
    const ActionKind kind = event.what.str() == "fail" ? ActionKind::Fail : ActionKind::Repair;
    auto one = [&](const toml::node& item) {
        const toml::value<int64_t>* number = item.as_integer();
        // The number must fit a uint32_t and be above 0, so the cast below cannot truncate.
        if (!number || number->get() <= 0 || number->get() > int64_t{UINT32_MAX}) {
            return Fail(item.source(), "'" + std::string(event.what.str()) +
                                           "' takes a host failure number, such as 20");
        }
        Action action = event.base;
        action.kind = kind;
        action.failure = static_cast<uint32_t>(number->get());
        action.place = PlaceOf(item.source());  // where a key the module does not name is shown
        actions->push_back(action);
        return true;
    };
    if (const toml::array* list = event.body.as_array()) {
        // An empty list is refused, so each fail or repair event yields at least one action.
        if (list->empty()) {
            return Fail(event.body.source(), "'" + std::string(event.what.str()) +
                                                 "' takes a host failure number or a list of them");
        }
        // Items are taken in list order, and reading stops at the first bad number.
        for (const toml::node& item : *list) {
            if (!one(item)) {
                return false;
            }
        }
        return true;
    }
    // A single number goes through the same check as a list item.
    return one(event.body);
}

}  // namespace ehsi::flight::scenario_file
