// The bench as a cockpit: the navigation world flown live from the page (flight mode, speed,
// altitude, radios tuned by identifier, wind, the GPS plan), what the moving map shows of it, and
// the values a person holds on any variable over whatever the world or a scenario writes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "host/typed_value.h"
#include "host/variable_store.h"
#include "world/world.h"

namespace ehsi::serve {

using Json = nlohmann::ordered_json;

// Who writes a variable while the bench flies its world: the world each tick (readings), the host
// as the gauge's knobs and SYNC move it (the courses and the heading bug), or the host's own clock
// and records (the tick count, a token whose value the gauge never uses).
enum class VariableSource : uint8_t { World, Setting, Host, Count };

inline constexpr const char* VariableSourceNames[] = {"world", "setting", "host"};
static_assert(sizeof(VariableSourceNames) / sizeof(VariableSourceNames[0]) ==
              static_cast<size_t>(VariableSource::Count));

VariableSource SourceOf(Token token);

// A JSON number for a numeric value, or its text ("nan", "inf", "-inf") where JSON has none.
Json NumberJson(double value);

// The value of a variable as the page reads it: numbers as NumberJson, integers, texts as stored
// (null when never set).
Json VariableJson(const host::VariableStore& variables, const CatalogueEntry& entry);
Json TypedJson(const host::TypedValue& value);

// The values a person holds: each is written again at the start of every update pass, over
// whatever the world, a scenario or a key event wrote, until it is released.
class Holds {
  public:
    void Hold(Token token, host::TypedValue value) { values_[token] = std::move(value); }
    bool Release(Token token) { return values_.erase(token) > 0; }
    void Clear() { values_.clear(); }
    void Apply(host::VariableStore& variables) const;
    Json ToJson() const;  // by variable name

  private:
    std::map<Token, host::TypedValue> values_;
};

// The bounds of what a flight request may ask, by the request's keys (the wind's within "wind"),
// each {"lowest", "highest", "unit"}: the page's boxes take their limits from here.
Json FlightBoundsJson();

// How many trail points the map keeps: one every two seconds, for half an hour.
inline constexpr size_t TrailLength = 900;
inline constexpr uint64_t TrailEveryTicks = 36;

class Cockpit {
  public:
    explicit Cockpit(world::World world);

    const world::World& world() const { return world_; }

    // Back to the world as it was given, and its settings and readings into a host's store.
    void Restart(host::VariableStore& variables);
    // The readings and settings into a freshly loaded host's store, the world as it stands.
    void Start(host::VariableStore& variables) const;
    // One host tick: the settings the knobs left read back, the world moved on, the readings out.
    void Tick(host::VariableStore& variables);

    // A flight request from the page, checked whole before any of it is applied: command,
    // heading, speed, altitude, nav1, nav2, adf, gps, wind. On failure says why and changes
    // nothing.
    bool Fly(const Json& request, std::string* error);

    // What the moving map draws: stations with their ranges, the aircraft with its track and
    // trail, the course lines of NAV1 and NAV2, the GPS plan, the wind. A page that has the
    // stations (which never change) and the trail up to trail_from of this epoch (the count of
    // restarts) is sent only the points after it: "trail_start" numbers the first point sent,
    // "trail_end" the one after the last.
    Json MapJson(uint64_t trail_from = 0, std::optional<uint64_t> epoch = std::nullopt,
                 bool stations = true) const;
    // The aircraft alone, as the map holds it.
    Json AircraftJson() const;

  private:
    world::World start_;
    world::World world_;
    std::deque<world::Position> trail_;
    uint64_t trail_end_ = 0;  // trail points recorded since the restart
    uint64_t restarts_ = 0;
    uint64_t ticks_ = 0;
};

}  // namespace ehsi::serve
