// A navigation world for the host substitute: stations on the WGS-84 earth, an aircraft that flies
// by a flight command through a wind, the radios tuned to stations by identifier, and what the
// radios and the GPS make of it all, as the values of the variables the gauge reads.
//
// Headings, courses, radials and bearings in the world are magnetic: a station's true azimuth
// less the world's magnetic variation (degrees east). Distances are nautical miles, altitudes and
// elevations feet, speeds knots, unless a name says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/variable_store.h"
#include "world/geo.h"

namespace ehsi::world {

enum class StationType : uint8_t { Vor, VorDme, Dme, Ndb, Localizer, Ils, Waypoint, Count };

inline constexpr size_t StationTypeCount = static_cast<size_t>(StationType::Count);

// Which receiver hears a station: the NAV receivers (VHF), the ADF (LF/MF), or neither (a GPS
// waypoint, which only the GPS knows). The GPS knows every station by its position.
enum class Receiver : uint8_t { None, Nav, Adf };

enum class DmeFit : uint8_t { None, Always, Optional };

// What a kind of station gives.
struct StationFacts {
    const char* name;      // as the world's TOML table spells it
    Receiver receiver;     // which radio hears it
    bool radials;          // a VOR: radials, TO/FROM, deviation from the selected course
    DmeFit dme;            // a slant distance; Optional: when the station says it has one
    bool localizer;        // deviation from its own front course, code bit 0x80
    bool glideslope;       // vertical deviation and flag, code bit 0x40
    double default_range;  // nautical miles, when the station gives none
};

// clang-format off
inline constexpr StationFacts StationTypes[] = {
    {.name = "vor", .receiver = Receiver::Nav, .radials = true, .dme = DmeFit::None, .localizer = false, .glideslope = false, .default_range = 40.0},
    {.name = "vor-dme", .receiver = Receiver::Nav, .radials = true, .dme = DmeFit::Always, .localizer = false, .glideslope = false, .default_range = 40.0},
    {.name = "dme", .receiver = Receiver::Nav, .radials = false, .dme = DmeFit::Always, .localizer = false, .glideslope = false, .default_range = 40.0},
    {.name = "ndb", .receiver = Receiver::Adf, .radials = false, .dme = DmeFit::None, .localizer = false, .glideslope = false, .default_range = 25.0},
    {.name = "loc", .receiver = Receiver::Nav, .radials = false, .dme = DmeFit::Optional, .localizer = true, .glideslope = false, .default_range = 18.0},
    {.name = "ils", .receiver = Receiver::Nav, .radials = false, .dme = DmeFit::Optional, .localizer = true, .glideslope = true, .default_range = 18.0},
    {.name = "waypoint", .receiver = Receiver::None, .radials = false, .dme = DmeFit::None, .localizer = false, .glideslope = false, .default_range = 0.0},
};
// clang-format on
static_assert(sizeof(StationTypes) / sizeof(StationTypes[0]) == StationTypeCount);

constexpr const StationFacts& Facts(StationType type) {
    return StationTypes[static_cast<size_t>(type)];
}

struct Station {
    std::string ident;
    StationType type = StationType::Vor;
    Position position;  // for a localizer or ILS: the runway threshold on the centreline
    double elevation = 0.0;
    double range = 0.0;       // reception, along the ground
    double course = 0.0;      // localizer and ILS: the front course
    double glideslope = 3.0;  // ILS: the glide path's angle above the threshold, degrees
    bool dme = false;         // localizer and ILS: a DME stands with it
};

// How the aircraft is flown, each step.
enum class FlightCommand : uint8_t {
    HeadingHold,    // turn to the commanded heading and hold it
    FollowBug,      // turn to the heading bug, wherever the knob moves it
    InterceptNav1,  // intercept and track the NAV1 course: the VOR radial or the localizer
    FlyIls,         // the localizer as above, and down the glideslope once it is reached
    FollowGps,      // track the GPS flight plan's active leg
    Count,
};

inline constexpr size_t FlightCommandCount = static_cast<size_t>(FlightCommand::Count);

// The commands by the names a scenario gives them.
inline constexpr const char* FlightCommandNames[] = {"heading", "bug", "nav1", "ils", "gps"};
static_assert(sizeof(FlightCommandNames) / sizeof(FlightCommandNames[0]) == FlightCommandCount);

// The command of a name, or none.
inline std::optional<FlightCommand> FindFlightCommand(std::string_view name) {
    for (size_t i = 0; i < FlightCommandCount; ++i) {
        if (name == FlightCommandNames[i]) {
            return static_cast<FlightCommand>(i);
        }
    }
    return std::nullopt;
}

struct Aircraft {
    Position position;
    double altitude = 0.0;  // feet above the ellipsoid
    double heading = 0.0;
    double speed = 0.0;  // true airspeed
    FlightCommand command = FlightCommand::HeadingHold;
    double commanded_heading = 0.0;  // HeadingHold
};

struct Wind {
    double from = 0.0;
    double knots = 0.0;
};

// The GPS flight plan: waypoints by identifier, flown in order. The active leg runs from the
// waypoint before the active one (or, for the first, from `origin`: where the plan was started)
// to the active waypoint.
struct GpsPlan {
    std::vector<std::string> waypoints;
    size_t active = 0;
    Position origin;
};

// The radios. The selected courses and the heading bug are the host's settings: the gauge's knobs
// move them in the host's variable store through key events, and LoadSettings brings them in
// here before each step, so the store stays their owner.
struct Radios {
    std::string nav1;
    std::string nav2;
    std::string adf;
    double nav1_course = 0.0;
    double nav2_course = 0.0;
    double heading_bug = 0.0;
    GpsPlan gps;
};

struct World {
    std::vector<Station> stations;
    Aircraft aircraft;
    Radios radios;
    Wind wind;
    double magnetic_variation = 0.0;  // degrees east: magnetic = true - variation
    // Each identifier's place in `stations`, so that a world of many stations finds one at once.
    // The reader builds it (IndexStations); a world whose station list has changed size since is
    // searched in order instead.
    std::map<std::string, size_t, std::less<>> station_index;
};

// Builds the identifier index from the station list; false when two stations share an identifier
// (the index then names the first of each).
bool IndexStations(World& world);

// The first station of that identifier, or null.
const Station* FindStation(const World& world, std::string_view ident);

// Whether a radio of that kind may be tuned to the identifier: "" (nothing) or a station it
// receives. Otherwise false, and why (beginning with the identifier in quotes).
bool CheckTuning(const World& world, Receiver receiver, std::string_view ident, std::string* why);

// ---- What the radios give, in the units of the variables the gauge reads ----

inline constexpr double NoDme = -1.0;
inline constexpr uint32_t ToFromNone = 0;
inline constexpr uint32_t ToFromTo = 1;
inline constexpr uint32_t ToFromFrom = 2;

// Deviations in needle units: full scale 127 at these angles, and no further.
inline constexpr double FullScaleUnits = 127.0;
inline constexpr double VorFullScale = 10.0;
inline constexpr double LocalizerFullScale = 2.5;
inline constexpr double GlideslopeFullScale = 0.7;

// Where a receiver without a signal parks its bearing: across the nose, at the three o'clock
// position, so that a dead pointer cannot pass for a station ahead.
inline constexpr double ParkedBearing = 90.0;

// One NAV receiver. Deviation is positive when the course line lies to the right of the
// aircraft, so that the deviation bar stands on the side where the course is, whichever way the
// aircraft heads; glideslope deviation is positive when the aircraft is above the path.
struct NavReading {
    double signal = 0.0;  // 1.0 while a VOR or localizer is received, else 0.0
    double dme = NoDme;   // slant distance, or exactly NoDme
    double relative_bearing = ParkedBearing;
    double deviation = 0.0;
    double glide_deviation = 0.0;
    double glide_flag = 0.0;  // 1.0 while the glideslope is received
    uint32_t to_from = ToFromNone;
    uint32_t code = 0;  // the tuned station's kind, heard or not
    std::string ident;  // decoded only while received
};

struct AdfReading {
    double signal = 0.0;
    double relative_bearing = ParkedBearing;
};

// The GPS toward its active waypoint; all zero and no identifier without one.
struct GpsReading {
    double distance_m = 0.0;
    double bearing_rad = 0.0;    // magnetic, [0, 2 pi)
    double bearing_deg = 0.0;    // magnetic, [0, 360)
    double cross_track_m = 0.0;  // signed as the NAV deviation: positive with the leg to the right
    double ground_speed_ms = 0.0;
    std::string ident;
};

struct Readings {
    double heading = 0.0;  // [0, 360)
    NavReading nav1;
    NavReading nav2;
    AdfReading adf;
    GpsReading gps;
};

// Everything the radios and the GPS give for the world as it stands.
Readings Derive(const World& world);

// Advances the world: the aircraft turns toward what its command asks at the standard rate of
// three degrees a second, flies through the wind, descends on the glideslope when told, and the
// GPS moves on to the next leg on reaching a waypoint. Long spans are taken in short steps.
void Step(World& world, double seconds);

// The aircraft's track and ground speed through the wind (magnetic degrees, knots).
struct GroundVector {
    double track = 0.0;
    double speed = 0.0;
};
GroundVector Ground(const World& world);

// ---- The host's variable store ----

// Writes every reading into the store: numbers, integers and texts by token, but none of the
// variables in `keep` (values a scenario holds over the world's). The selected courses and the
// heading bug are not readings: the store owns them.
void Apply(const Readings& readings, host::VariableStore& variables,
           std::span<const Token> keep = {});

// Whether Apply writes that variable.
bool Writes(Token token);

// The host's settings into the radios (NAV1 and NAV2 courses, heading bug), as the gauge's knobs
// and SYNC button left them.
void LoadSettings(const host::VariableStore& variables, Radios& radios);

// The radios' settings into the store, once, when a world is set up.
void StoreSettings(const Radios& radios, host::VariableStore& variables);

// One tick of a world that drives a host: the settings in, a step, the readings out (but those
// in `keep`).
void Tick(World& world, host::VariableStore& variables, double seconds,
          std::span<const Token> keep = {});

}  // namespace ehsi::world
