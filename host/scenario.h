// Scenarios: a flight written as a TOML file (initial variables, a timeline of steps, ramps, clicks
// and failures), read into actions whose variables and values are already typed, and its run
// through the host substitute, one update pass per tick.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/typed_value.h"

namespace ehsi::host {

// Where in a scenario file something stands; line and column count from 1.
struct SourcePlace {
    int line = 0;
    int column = 0;
};

struct ScenarioError {
    std::string file;
    SourcePlace place;
    std::string message;

    // "file:line:column: message"
    std::string ToString() const;
};

enum class ActionKind : uint8_t {
    Set,     // variables take new values
    Ramp,    // a numeric variable moves linearly from one value to another
    Click,   // a mouse click on a control of the bezel, or at a point
    Fail,    // a host failure becomes active
    Repair,  // a host failure ends
};

struct Action {
    ActionKind kind = ActionKind::Set;
    uint64_t tick = 0;          // ticks from the start of the scenario
    uint64_t end_tick = 0;      // ramps: the tick at which the variable reaches its end value
    std::string variable;       // Set and Ramp: the catalogue name, for the run's notes
    Token token = Token::None;  // Set and Ramp: the variable, found when the file was read
    TypedValue typed;           // Set: the value, converted when the file was read
    std::string value;          // Set: the value as text, for the run's notes
    bool has_from = false;      // Ramp: without a start value it starts from the current value
    double from = 0.0;
    double to = 0.0;
    double wrap = 0.0;               // Ramp: values are brought into [0, wrap) when wrap > 0
    std::optional<Control> control;  // Click: a painted control of the bezel, or a point
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::Left;
    uint32_t failure = 0;  // Fail and Repair
    SourcePlace place;     // the event in the file
};

// A moment worth a picture on the contact sheet.
struct Moment {
    uint64_t tick = 0;
    std::string caption;
};

struct Scenario {
    std::string file;
    std::string title;
    std::string description;
    double start_tick = 0.0;      // the host's tick count at the first pass
    uint64_t duration = 0;        // ticks; the last pass runs at this tick
    std::vector<Action> initial;  // Set actions, applied before the first pass
    std::vector<Action> actions;  // in time order
    std::vector<Moment> moments;  // in time order
};

inline constexpr uint32_t ScenarioTicksPerSecond = 18;

// Reads a scenario; on failure says where and why, with the file's name in the error.
bool ParseScenario(std::string_view text, const std::string& file, Scenario* scenario,
                   ScenarioError* error);
bool LoadScenario(const std::string& path, Scenario* scenario, ScenarioError* error);

// The value of a ramp at a tick within its span (the start value given when it has none).
double RampValue(const Action& ramp, double start, uint64_t tick);

// Runs a scenario through a host: Step() advances one tick, applies what the timeline holds for
// it, sets the host's tick count and runs one update pass.
class ScenarioRun {
  public:
    ScenarioRun(const Scenario& scenario, Host& host);

    // The next tick; false when the scenario has ended. Actions were checked when the file was
    // read, so none fails here; error stays as it was.
    bool Step(std::string* error);

    // The tick of the last pass, from the start of the scenario; -1 before the first.
    int64_t tick() const { return tick_; }
    double seconds() const { return static_cast<double>(tick_) / ScenarioTicksPerSecond; }
    bool finished() const { return tick_ >= static_cast<int64_t>(scenario_.duration); }
    const std::set<uint32_t>& failures() const { return failures_; }
    // What the timeline did in the last step, as short descriptions.
    const std::vector<std::string>& applied() const { return applied_; }

  private:
    void Apply(const Action& action);
    void RunRamp(size_t index, uint64_t now);

    const Scenario& scenario_;
    Host& host_;
    int64_t tick_ = -1;
    size_t next_ = 0;
    std::vector<double> ramp_start_;  // by action index: the value a ramp started from
    std::set<uint32_t> failures_;
    std::vector<std::string> applied_;
};

}  // namespace ehsi::host
