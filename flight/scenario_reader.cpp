// Reading scenario files with toml++: the steps every part of a file shares (places, keys, times,
// variables converted to typed values once, here), and the entry points that parse a text or load
// a file.
#include "flight/scenario_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>

#include "host/variable_store.h"

namespace ehsi::flight {

using host::FindByName;
using host::Scalar;
using host::ToTypedValue;
using host::ValueText;

namespace scenario_file {

SourcePlace PlaceOf(const toml::source_region& region) {
    return {.line = static_cast<int>(region.begin.line),
            .column = static_cast<int>(region.begin.column)};
}

std::string FormatSeconds(uint64_t tick) {
    char text[40];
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
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position& pa = a.first->source().begin;
        const toml::source_position& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

Scalar ScalarOf(const toml::node& node) {
    if (const toml::value<int64_t>* integer = node.as_integer()) {
        return integer->get();
    }
    if (const toml::value<double>* real = node.as_floating_point()) {
        return real->get();
    }
    if (const toml::value<std::string>* text = node.as_string()) {
        return std::string_view(text->get());
    }
    return std::monostate{};
}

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
    if (seconds) {
        *where = seconds->source();
        const std::optional<double> value = seconds->value<double>();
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
    if (!ToTypedValue(*entry, ScalarOf(value), &action->typed, &why)) {
        return Fail(value.source(), "bad value: " + why);
    }
    action->kind = ActionKind::Set;
    action->variable = entry->name;
    action->token = entry->token;
    action->value = ValueText(action->typed);
    action->place = PlaceOf(name.source());
    return true;
}

bool Reader::ReadVariables(const toml::table& values, const Action& base,
                           std::vector<Action>* actions) {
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
    if (place.line <= 0) {
        return file + ": " + message;
    }
    return file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
           message;
}

namespace {

// The TOML library reads nested keys, tables and arrays by recursion, without a limit of its own:
// the shape of the text is checked first, so that no file can exhaust the stack.
inline constexpr size_t LargestScenarioFile = 4 << 20;  // bytes
inline constexpr int DeepestNesting = 32;  // dotted key parts, nested tables and arrays

// Walks the text outside strings and comments, counting the dots of each key and the brackets
// and braces open; the first place too deep, or none.
std::optional<SourcePlace> TooDeep(std::string_view text) {
    SourcePlace place{.line = 1, .column = 0};
    int open = 0;
    int dots = 0;
    char quote = 0;
    bool comment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        ++place.column;
        if (c == '\n') {
            place = {.line = place.line + 1, .column = 0};
            comment = false;
            dots = 0;
            continue;
        }
        if (comment) {
            continue;
        }
        if (quote) {
            if (c == '\\' && quote == '"') {
                ++i;
                ++place.column;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        switch (c) {
            case '#':
                comment = true;
                break;
            case '"':
            case '\'':
                quote = c;
                break;
            case '[':
            case '{':
                ++open;
                break;
            case ']':
            case '}':
                open = open > 0 ? open - 1 : 0;
                dots = 0;
                break;
            case '.':
                ++dots;
                break;
            case '=':
            case ',':
                dots = 0;
                break;
            default:
                break;
        }
        if (open + dots > DeepestNesting) {
            return place;
        }
    }
    return std::nullopt;
}

}  // namespace

bool ParseScenario(std::string_view text, const std::string& file, Scenario* scenario,
                   ScenarioError* error) {
    if (text.size() > LargestScenarioFile) {
        *error = {.file = file,
                  .place = {},
                  .message = "the file holds " + std::to_string(text.size()) +
                             " bytes; a scenario may hold at most " +
                             std::to_string(LargestScenarioFile)};
        return false;
    }
    if (const std::optional<SourcePlace> deep = TooDeep(text)) {
        *error = {.file = file,
                  .place = *deep,
                  .message = "keys, tables and arrays nest deeper than " +
                             std::to_string(DeepestNesting) + " levels here"};
        return false;
    }
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& failure) {
        error->file = file;
        error->place = scenario_file::PlaceOf(failure.source());
        error->message = std::string(failure.description());
        return false;
    }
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
    std::error_code fs_error;
    if (std::filesystem::is_directory(path, fs_error)) {
        *error = {.file = path, .place = {}, .message = "is a folder, not a scenario file"};
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = {.file = path, .place = {}, .message = "cannot open the file"};
        return false;
    }
    std::string text;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(file.gcount()));
        if (text.size() > LargestScenarioFile) {
            break;  // refused by its size below, without reading the rest
        }
    }
    if (file.bad()) {
        *error = {.file = path, .place = {}, .message = "cannot read the file"};
        return false;
    }
    return ParseScenario(text, path, scenario, error);
}

}  // namespace ehsi::flight
