// The scenario file's reader: the steps that every part of a file shares (places, keys, times,
// variables) and the readers of the file's top level, of its events and of its world, each kept to
// one part of the format.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flight/scenario.h"

namespace ehsi::flight::scenario_file {

// Nothing runs longer than a day of simulated time.
inline constexpr uint64_t LongestScenario = uint64_t{24} * 3600 * design::TicksPerSecond;
// Without a stated duration a scenario runs two seconds past its last event.
inline constexpr uint64_t TailTicks = 2 * design::TicksPerSecond;
// Repeated clicks: at most this many, a quarter of a second apart unless the event says.
inline constexpr int64_t MostRepeats = 1000;
inline constexpr uint64_t DefaultClickInterval = design::TicksPerSecond / 4;

SourcePlace PlaceOf(const toml::source_region& region);

// "1.5 s (tick 27)"
std::string FormatSeconds(uint64_t tick);

// A table's entries in the order the file gives them (a table keeps its keys sorted).
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table);

// A TOML value as the scalar the variable conversion takes.
host::Scalar ScalarOf(const toml::node& node);

// What one [[events]] table holds, once its times and its one action are known.
struct Event {
    const toml::table& table;
    const toml::source_region& where;  // the table itself
    const toml::key& what;             // set, ramp, click, fail, repair, or a world event
    const toml::node& body;            // the value of `what`
    Action base;                       // the start tick and its place
    std::optional<uint64_t> end;       // `until` or `until_tick`
    toml::source_region end_at;
};

// Reads one file; every failure records the place of the offending key or value and returns false.
class Reader {
  public:
    Reader(const std::string& file, ScenarioError* error) : file_(file), error_(error) {}

    // The whole file (scenario_file.cpp).
    bool Read(const toml::table& root, Scenario* out);

  private:
    // Shared steps (scenario_reader.cpp).
    bool Fail(const toml::source_region& where, const std::string& message);
    bool Fail(SourcePlace place, const std::string& message);
    bool CheckKeys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                   const char* what);
    // A time in seconds or ticks from the table's `seconds_key` or `ticks_key`: at most one, and
    // one when `required`.
    bool ReadTime(const toml::table& table, const toml::source_region& owner,
                  const char* seconds_key, const char* ticks_key, bool required,
                  std::optional<uint64_t>* tick, toml::source_region* where);
    // A variable and its value, typed: the token, the converted value and its text.
    bool ReadVariable(const toml::key& name, const toml::node& value, Action* action);
    bool ReadVariables(const toml::table& values, const Action& base, std::vector<Action>* actions);

    // The top level (scenario_file.cpp).
    bool ReadTexts(const toml::table& root, Scenario* out);
    bool ReadStartTick(const toml::table& root, Scenario* out);
    bool ReadInitial(const toml::table& root, Scenario* out);
    bool ReadEvents(const toml::table& root, Scenario* out, uint64_t* last,
                    toml::source_region* last_at);
    bool ReadMoment(const toml::node& item, Scenario* out, uint64_t* last,
                    toml::source_region* last_at);
    bool ReadMoments(const toml::table& root, Scenario* out, uint64_t* last,
                     toml::source_region* last_at);
    bool ReadDuration(const toml::table& root, uint64_t last, const toml::source_region& last_at,
                      Scenario* out);

    // One event (scenario_events.cpp).
    bool ReadEvent(const toml::table& table, const toml::source_region& where,
                   std::vector<Action>* actions);
    bool FindWhat(const toml::table& table, const toml::source_region& where,
                  const toml::key** what);
    bool ReadNote(const toml::table& table, uint64_t tick, std::vector<ScenarioNote>* notes);
    bool CheckBelongs(const Event& event);
    bool ReadSet(const Event& event, std::vector<Action>* actions);
    bool ReadRamp(const Event& event, std::vector<Action>* actions);
    bool ReadRampValue(const toml::key& name, const toml::node& value, Action* action);
    bool ReadTurn(const toml::key& name, const CatalogueEntry& entry, Action* action);
    bool ReadClick(const Event& event, std::vector<Action>* actions);
    bool ReadClickTarget(const toml::node& body, Action* action);
    bool ReadButton(const toml::table& table, Action* action);
    bool ReadRepeats(const Event& event, int64_t* repeat, uint64_t* step);
    bool ReadFailures(const Event& event, std::vector<Action>* actions);

    // The world and what the timeline does to it (scenario_world.cpp).
    bool ReadWorld(const toml::table& root, Scenario* out);
    void MarkHeld(Action* set) const;
    bool ReadWorldEvent(const Event& event, std::vector<Action>* actions);
    bool ReadFly(const Event& event, Action* action);
    bool ReadHeading(const Event& event, Action* action);
    bool ReadTune(const Event& event, std::vector<Action>* actions);
    bool ReadPlan(const Event& event, Action* action);

    const std::string& file_;
    ScenarioError* error_;
    const world::World* world_ = nullptr;  // the file's, once read
};

// The event keys that act on the world.
inline constexpr const char* WorldEventKeys[] = {"fly", "heading", "tune", "gps"};

}  // namespace ehsi::flight::scenario_file
