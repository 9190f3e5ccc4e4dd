// Reading scenario files with toml++: the steps every part of a file shares (places, keys, times,
// variables converted to typed values once, here), and the entry points that parse a text or load
// a file.
#include "flight/scenario_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <iterator>

#include "host/variable_store.h"
#include "world/toml_file.h"

namespace ehsi::flight {

using host::FindByName;
using host::Scalar;
using host::ToTypedValue;
using host::ValueText;

namespace scenario_file {

SourcePlace PlaceOf(const toml::source_region& region) {
    // The region's begin position, not its end, gives the place shown in errors.
    return {.line = static_cast<int>(region.begin.line),
            .column = static_cast<int>(region.begin.column)};
}

std::string FormatSeconds(uint64_t tick) {
    char text[40];
    // %g shows at most six significant digits and drops trailing zeros; the exact tick follows in
    // brackets.
    std::snprintf(text, sizeof text, "%g s (tick %llu)",
                  static_cast<double>(tick) / design::TicksPerSecond,
                  static_cast<unsigned long long>(tick));
    return text;
}

std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [key, node] : table) {
        entries.emplace_back(&key, &node);
    }
    // Sorting by each key's start position (line, then column) makes checks, errors and actions
    // follow the order written in the file, whatever order the table iterates in. The sort is
    // stable, so entries at the same position keep their iteration order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position& pa = a.first->source().begin;
        const toml::source_position& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

Scalar ScalarOf(const toml::node& node) {
    // Integers, floats and strings become Scalars. Any other node (boolean, array, table, date)
    // becomes monostate, which ToTypedValue then judges.
    if (const toml::value<int64_t>* integer = node.as_integer()) {
        return integer->get();
    }
    if (const toml::value<double>* real = node.as_floating_point()) {
        return real->get();
    }
    if (const toml::value<std::string>* text = node.as_string()) {
        // The string_view points into the node's own string, so the Scalar is only valid while the
        // TOML tree lives; ReadVariable uses it at once.
        return std::string_view(text->get());
    }
    return std::monostate{};
}

// Fail always returns false, so a caller can `return Fail(...)` straight away. Only the most
// recent error is kept.
bool Reader::Fail(const toml::source_region& where, const std::string& message) {
    error_->file = file_;
    error_->place = PlaceOf(where);
    error_->message = message;
    return false;
}

bool Reader::Fail(SourcePlace place, const std::string& message) {
    error_->file = file_;
    error_->place = place;
    error_->message = message;
    return false;
}

bool Reader::CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                       const char* what) {
    for (const auto& [key_entry, node_entry] : InFileOrder(table)) {
        const toml::key& key = *key_entry;
        // The first unknown key in file order is reported, and the 'what' text names the table it
        // sits in.
        if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
            return Fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + what);
        }
    }
    return true;
}

bool Reader::ReadTime(const toml::table& table, const toml::source_region& owner,
                      const char* seconds_key, const char* ticks_key, bool required,
                      std::optional<uint64_t>* tick, toml::source_region* where) {
    const toml::node* seconds = table.get(seconds_key);
    const toml::node* ticks = table.get(ticks_key);
    // When both keys are given, the error points at the ticks key.
    if (seconds && ticks) {
        return Fail(ticks->source(),
                    std::string("give '") + seconds_key + "' or '" + ticks_key + "', not both");
    }
    if (!seconds && !ticks) {
        // When neither key is given, an optional time comes back empty. A required time is
        // reported at the owning table.
        if (required) {
            return Fail(owner, std::string("missing '") + seconds_key + "' (seconds) or '" +
                                   ticks_key + "' (ticks)");
        }
        tick->reset();
        return true;
    }
    if (seconds) {
        *where = seconds->source();
        const std::optional<double> value = seconds->value<double>();
        // Seconds may be an integer or a float. The range check happens in tick units, before the
        // rounding to the nearest tick by llround.
        if (!value || !std::isfinite(*value) || *value < 0.0 ||
            *value * design::TicksPerSecond > static_cast<double>(LongestScenario)) {
            return Fail(seconds->source(), std::string("'") + seconds_key +
                                               "' must be a number of seconds from 0 to 24 h");
        }
        *tick = static_cast<uint64_t>(std::llround(*value * design::TicksPerSecond));
        return true;
    }
    *where = ticks->source();
    const toml::value<int64_t>* value = ticks->as_integer();
    // A negative value is refused before the cast, so it cannot wrap to a huge unsigned value.
    // Ticks must be integers.
    if (!value || value->get() < 0 || static_cast<uint64_t>(value->get()) > LongestScenario) {
        return Fail(ticks->source(),
                    std::string("'") + ticks_key + "' must be a whole number of ticks from 0");
    }
    *tick = static_cast<uint64_t>(value->get());
    return true;
}

bool Reader::ReadVariable(const toml::key& name, const toml::node& value, Action* action) {
    const CatalogueEntry* entry = FindByName(name.str());
    if (!entry) {
        return Fail(name.source(), "unknown variable '" + std::string(name.str()) + "'");
    }
    std::string why;
    // The catalogue entry decides whether the scalar fits; its reason comes back in `why` and
    // becomes part of the error.
    if (!ToTypedValue(*entry, ScalarOf(value), &action->typed, &why)) {
        return Fail(value.source(), "bad value: " + why);
    }
    // The kind is set to Set whatever the base held, and the shown value text comes from the
    // converted value, not from the raw TOML.
    action->kind = ActionKind::Set;
    action->variable = entry->name;
    action->token = entry->token;
    action->value = ValueText(action->typed);
    action->place = PlaceOf(name.source());
    return true;
}

bool Reader::ReadVariables(const toml::table& values, const Action& base,
                           std::vector<Action>* actions) {
    // Each variable gets its own copy of the base, in file order; reading stops at the first bad
    // variable.
    for (const auto& [name, value] : InFileOrder(values)) {
        Action action = base;
        if (!ReadVariable(*name, *value, &action)) {
            return false;
        }
        actions->push_back(std::move(action));
    }
    return true;
}

}  // namespace scenario_file

std::string ScenarioError::ToString() const {
    // A line of 0 or below means no place is known, so only the file and the message are shown.
    // Otherwise the form is file:line:column: message.
    if (place.line <= 0) {
        return file + ": " + message;
    }
    return file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
           message;
}

namespace {

bool Refuse(const std::string& file, const world::TomlFailure& failure, ScenarioError* error) {
    *error = {.file = file,
              .place = {.line = failure.line, .column = failure.column},
              .message = failure.message};
    return false;
}

}  // namespace

bool ParseScenario(std::string_view text, const std::string& file, Scenario* scenario,
                   ScenarioError* error) {
    toml::table root;
    world::TomlFailure failure;
    if (!world::ParseTomlText(text, file, world::ScenarioFileLimits, &root, &failure)) {
        return Refuse(file, failure, error);
    }
    // The scenario is built in a local copy and moved out only on success, so on failure *scenario
    // is left unchanged.
    Scenario out;
    out.file = file;
    scenario_file::Reader reader(file, error);
    if (!reader.Read(root, &out)) {
        return false;
    }
    *scenario = std::move(out);
    return true;
}

bool LoadScenario(const std::string& path, Scenario* scenario, ScenarioError* error) {
    std::string text;
    world::TomlFailure failure;
    // A file that cannot be read within ScenarioFileLimits is reported under its path, and a
    // readable file is parsed with the path as its name.
    if (!world::ReadTomlFile(path, world::ScenarioFileLimits, &text, &failure)) {
        return Refuse(path, failure, error);
    }
    return ParseScenario(text, path, scenario, error);
}

}  // namespace ehsi::flight
