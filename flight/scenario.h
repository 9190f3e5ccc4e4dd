// Scenarios: a flight written as a TOML file (initial variables, a timeline of steps, ramps, clicks
// and failures, and optionally a navigation world with flight commands and radio tuning), read
// into actions whose variables and values are already typed, and its run through the host
// substitute, one update pass per tick.
//
// The scenario stands above both the host and the world, since it drives the one with the other.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/typed_value.h"
#include "world/world.h"

namespace ehsi::flight {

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
    Fly,     // the world's aircraft takes a flight command
    Tune,    // a radio of the world is tuned to a station
    Plan,    // the world's GPS takes a new flight plan, its first leg from where the aircraft is
};

// The world's radios that a scenario tunes by identifier.
enum class Radio : uint8_t { Nav1, Nav2, Adf, Count };

struct RadioFacts {
    const char* name;  // as the file spells it
    world::Receiver receiver;
};
inline constexpr RadioFacts TunableRadios[] = {
    {.name = "nav1", .receiver = world::Receiver::Nav},
    {.name = "nav2", .receiver = world::Receiver::Nav},
    {.name = "adf", .receiver = world::Receiver::Adf},
};
static_assert(sizeof(TunableRadios) / sizeof(TunableRadios[0]) ==
              static_cast<size_t>(Radio::Count));

// A held value lasts to the end of the scenario.
inline constexpr uint64_t ToTheEnd = std::numeric_limits<uint64_t>::max();

struct Action {
    ActionKind kind = ActionKind::Set;
    uint64_t tick = 0;  // ticks from the start of the scenario
    // Ramps: the tick at which the variable reaches its end value. Held sets: the last tick at
    // which the value is laid over the world's, or ToTheEnd.
    uint64_t end_tick = 0;
    std::string variable;       // Set and Ramp: the catalogue name, for what the run reports
    Token token = Token::None;  // Set and Ramp: the variable, found when the file was read
    host::TypedValue typed;     // Set: the value, converted when the file was read
    std::string value;          // Set: the value as text, for what the run reports
    bool hold = false;          // Set: laid over the world's value every tick to end_tick
    bool has_from = false;      // Ramp: without a start value it starts from the current value
    double from = 0.0;
    double to = 0.0;
    // Ramp: the full turn of a direction (360 degrees, 2π radians) when the ramp wraps, 0 when not.
    // A wrapped ramp turns the short way round and its values lie in [0, wrap).
    double wrap = 0.0;
    std::optional<host::Control> control;  // Click: a painted control of the bezel, or a point
    int x = 0;
    int y = 0;
    host::MouseButton button = host::MouseButton::Left;
    uint32_t failure = 0;  // Fail and Repair; place is the failure's number in the file
    // Fly: the flight command, and for HeadingHold the heading to turn to (none: hold the present).
    world::FlightCommand command = world::FlightCommand::HeadingHold;
    std::optional<double> heading;
    Radio radio = Radio::Nav1;      // Tune
    std::string ident;              // Tune: the station, or "" for nothing
    std::vector<std::string> plan;  // Plan: the waypoints by identifier
    SourcePlace place;              // the event in the file
};

// A moment worth a picture on the contact sheet.
struct Moment {
    uint64_t tick = 0;
    std::string caption;
};

// An event's `note`: a line for whoever watches the run, at the tick the event happens.
struct ScenarioNote {
    uint64_t tick = 0;
    std::string text;
};

struct Scenario {
    std::string file;
    std::string title;
    std::string description;
    double start_tick = 0.0;            // the host's tick count at the first pass
    uint64_t duration = 0;              // ticks; the last pass runs at this tick
    std::optional<world::World> world;  // the world as it stands at the start, when there is one
    std::vector<Action> initial;        // Set actions, applied before the first pass
    std::vector<Action> actions;        // in time order
    std::vector<Moment> moments;        // in time order
    std::vector<ScenarioNote> notes;    // in time order
};

// Reads a scenario; on failure says where and why, with the file's name in the error.
bool ParseScenario(std::string_view text, const std::string& file, Scenario* scenario,
                   ScenarioError* error);
bool LoadScenario(const std::string& path, Scenario* scenario, ScenarioError* error);

// The value of a ramp at a tick within its span (the start value given when it has none). A
// wrapped ramp turns the short way round, and clockwise (upward) when the two directions lie
// exactly half a turn apart.
double RampValue(const Action& ramp, double start, uint64_t tick);

// Whether every failure the scenario names is one that the loaded module's elements react to: the
// same keys the bench page offers. The reader cannot know them, so a run's owner checks once the
// module is loaded and before the run starts; on failure says where and lists the keys.
bool CheckFailures(const Scenario& scenario, const host::Host& host, ScenarioError* error);

// Runs a scenario through a host: Step() advances one tick, applies what the timeline holds for
// it, sets the host's tick count and runs one update pass. With a world, each tick first gives
// the world the timeline's flight commands and tuning, moves it on and writes its readings; then
// the values the scenario holds, its ramps and its sets are laid over them, so an injected value
// is what the gauge sees.
class ScenarioRun {
  public:
    ScenarioRun(const Scenario& scenario, host::Host& host);

    // The next tick; false when the scenario has ended. Actions were checked when the file was
    // read, so none fails here; error stays as it was.
    bool Step(std::string* error);

    // The tick of the last pass, from the start of the scenario; -1 before the first.
    int64_t tick() const { return tick_; }
    double seconds() const { return static_cast<double>(tick_) / design::TicksPerSecond; }
    bool finished() const { return tick_ >= static_cast<int64_t>(scenario_.duration); }
    const std::set<uint32_t>& failures() const { return failures_; }
    // What the timeline did in the last step, as short descriptions.
    const std::vector<std::string>& applied() const { return applied_; }
    // The notes of the events of the last step, and the latest note reached (null before one).
    const std::vector<std::string>& notes() const { return notes_; }
    const ScenarioNote* latest_note() const {
        return next_note_ > 0 ? &scenario_.notes[next_note_ - 1] : nullptr;
    }
    // The world as the last step left it; null without one.
    const world::World* world() const { return world_ ? &*world_ : nullptr; }

  private:
    void Apply(const Action& action);
    void ApplyToWorld(const Action& action);
    void TickWorld(uint64_t now);
    void Hold(const Action& set);
    void RunRamp(size_t index, uint64_t now);

    const Scenario& scenario_;
    host::Host& host_;
    int64_t tick_ = -1;
    std::optional<world::World> world_;  // the run's own, moved on each tick
    std::vector<const Action*> holds_;   // held sets, in the order they were made
    std::vector<double> ramp_start_;     // by action index: the value a ramp started from
    size_t next_ = 0;                    // the first action after the last tick
    size_t first_now_ = 0;               // the first action of the last tick
    size_t next_note_ = 0;               // the first note after the last tick
    std::vector<size_t> running_ramps_;  // ramps started and not yet ended, in file order
    std::set<uint32_t> failures_;
    std::vector<std::string> applied_;
    std::vector<std::string> notes_;
};

}  // namespace ehsi::flight
