// Reading the [world] table with toml++: stations, the aircraft, the radios, wind and magnetic
// variation, each value checked and converted once, each failure placed at its key.
#include "world/world_toml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace ehsi::world {

namespace {

// The closed range a number must lie in; `above_low` excludes the low end itself.
struct Bounds {
    double low;
    double high;
    // When set, ReadNumber compares with > instead of >=, so Range and GlidePath refuse 0 but take
    // any positive value; the high end is always included.
    bool above_low = false;
};

// Both ends are included unless above_low is set. Degrees therefore admits both 0 and 360, and
// only the aircraft heading is passed through Wrap360 afterwards.
constexpr Bounds Latitude{.low = -90.0, .high = 90.0};
constexpr Bounds Longitude{.low = -180.0, .high = 180.0};
constexpr Bounds Degrees{.low = 0.0, .high = 360.0};
constexpr Bounds Variation{.low = -180.0, .high = 180.0};
constexpr Bounds Elevation{.low = -2000.0, .high = 30000.0};              // feet
constexpr Bounds Altitude{.low = -2000.0, .high = 60000.0};               // feet
constexpr Bounds Range{.low = 0.0, .high = 2000.0, .above_low = true};    // nautical miles
constexpr Bounds GlidePath{.low = 0.0, .high = 15.0, .above_low = true};  // degrees
constexpr Bounds Airspeed{.low = 0.0, .high = 1000.0};                    // knots
constexpr Bounds WindSpeed{.low = 0.0, .high = 300.0};                    // knots

// Used both in GoodIdent's test and in the text of its error message, so the two always agree.
constexpr size_t LongestIdent = 8;

// Builds the phrase that follows "must be" in ReadNumber's errors. For Range, %g gives "a number
// from 0 (not included) to 2000". snprintf truncates anything past the 96-byte buffer rather than
// overrunning it.
std::string Describe(const Bounds& bounds) {
    char text[96];
    std::snprintf(text, sizeof text, "a number from %g%s to %g", bounds.low,
                  bounds.above_low ? " (not included)" : "", bounds.high);
    return text;
}

// An identifier: one to eight printable characters without spaces.
bool GoodIdent(std::string_view ident) {
    // Printable here means above space and below 0x7F. Tabs, spaces, control characters and every
    // byte of a multi-byte UTF-8 sequence are refused, whether char is signed or not.
    return !ident.empty() && ident.size() <= LongestIdent &&
           std::all_of(ident.begin(), ident.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Walks the [world] table in one fixed order through the Read methods. Each returns false at the
// first problem after Fail has filled *error_, and the && chains stop there, so only the first
// failure in the file is reported.
class Reader {
  public:
    // error_ is written without a null check, so it must point at a live WorldError; it is touched
    // only on failure.
    explicit Reader(WorldError* error) : error_(error) {}

    bool Read(const toml::table& table, World* out);

  private:
    // Always returns false, so a caller can write "return Fail(...)".
    bool Fail(const toml::source_region& where, const std::string& message);
    bool CheckKeys(const toml::table& table, const std::string& path,
                   std::initializer_list<std::string_view> allowed);
    bool ReadNumber(const toml::table& table, const std::string& path, const char* key,
                    Bounds bounds, std::optional<double> fallback, double* out);
    bool ReadText(const toml::table& table, const std::string& path, const char* key,
                  std::string* out, const toml::node** node);
    bool ReadBool(const toml::table& table, const std::string& path, const char* key, bool* out);
    const toml::table* Table(const toml::table& parent, const std::string& path, const char* key,
                             bool required);

    bool ReadWind(const toml::table& world, World* out);
    bool ReadStations(const toml::table& world, World* out);
    bool ReadStation(const toml::table& table, const std::string& path, Station* out);
    bool ReadStationKind(const toml::table& table, const std::string& path, Station* out);
    bool ReadAircraft(const toml::table& world, Aircraft* out);
    bool ReadCommand(const toml::table& table, const std::string& path, Aircraft* out);
    bool ReadRadios(const toml::table& world, World* out);
    bool ReadTuned(const toml::table& table, const std::string& path, const char* key,
                   Receiver receiver, const World& world, std::string* out);
    bool ReadPlan(const toml::table& table, const std::string& path, World* out);
    bool ReadActive(const toml::table& table, const std::string& path, World* out);

    WorldError* error_;
};

// Records the start of the region and replaces any earlier message rather than adding to it.
bool Reader::Fail(const toml::source_region& where, const std::string& message) {
    error_->line = static_cast<int>(where.begin.line);
    error_->column = static_cast<int>(where.begin.column);
    error_->message = message;
    return false;
}

bool Reader::CheckKeys(const toml::table& table, const std::string& path,
                       std::initializer_list<std::string_view> allowed) {
    // Refuses only keys outside allowed; it requires none of them, which is left to the reads that
    // follow. The error points at the key itself, not its value.
    for (auto&& [key, node] : table) {
        if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
            return Fail(key.source(), path + ": unknown key '" + std::string(key.str()) + "'");
        }
    }
    return true;
}

bool Reader::ReadNumber(const toml::table& table, const std::string& path, const char* key,
                        Bounds bounds, std::optional<double> fallback, double* out) {
    // A missing key takes the fallback, or fails at the table's own position when there is none.
    // The fallback is stored without being checked against bounds.
    const toml::node* node = table.get(key);
    const std::string name = path + "." + key;
    if (node == nullptr) {
        if (!fallback) {
            return Fail(table.source(), path + ": '" + key + "' is missing");
        }
        *out = *fallback;
        return true;
    }
    // An integer passes is_number and converts, so elevation = 3 reads as 3.0. Strings, booleans
    // and dates fail here with the same message as an out-of-range number.
    const std::optional<double> value =
        node->is_number() ? node->value<double>() : std::optional<double>();
    if (!value) {
        return Fail(node->source(), name + ": must be " + Describe(bounds));
    }
    // GlidePath example: 0 fails the > test, 0.5 and 15 pass, 15.1 fails the high test. TOML's nan
    // and inf are floats, so they get this far and are refused by isfinite.
    const bool above = bounds.above_low ? *value > bounds.low : *value >= bounds.low;
    if (!std::isfinite(*value) || !above || *value > bounds.high) {
        return Fail(node->source(), name + ": must be " + Describe(bounds));
    }
    *out = *value;
    return true;
}

bool Reader::ReadText(const toml::table& table, const std::string& path, const char* key,
                      std::string* out, const toml::node** where) {
    // Unlike ReadNumber, the key is required. *out is written only once the value is known to be a
    // string.
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return Fail(table.source(), path + ": '" + key + "' is missing");
    }
    const std::optional<std::string_view> text = node->value<std::string_view>();
    if (!text || !node->is_string()) {
        return Fail(node->source(), path + "." + key + ": must be a quoted text");
    }
    *out = std::string(*text);
    // The caller may ask for the node so later checks of the text, such as GoodIdent or a name
    // lookup, can point their errors at it.
    if (where != nullptr) {
        *where = node;
    }
    return true;
}

bool Reader::ReadBool(const toml::table& table, const std::string& path, const char* key,
                      bool* out) {
    const toml::node* node = table.get(key);
    // An absent key leaves *out as the caller set it, so the value the struct already holds stays
    // as the default.
    if (node == nullptr) {
        return true;
    }
    if (!node->is_boolean()) {
        return Fail(node->source(), path + "." + key + ": must be true or false");
    }
    *out = node->value<bool>().value_or(false);
    return true;
}

const toml::table* Reader::Table(const toml::table& parent, const std::string& path,
                                 const char* key, bool required) {
    // Returns nullptr both for an absent optional table and after a failure. Callers tell these
    // apart by looking up the key themselves, as ReadWind and ReadRadios do.
    const toml::node* node = parent.get(key);
    if (node == nullptr) {
        if (required) {
            Fail(parent.source(), path + ": '" + key + "' is missing");
        }
        return nullptr;
    }
    if (!node->is_table()) {
        Fail(node->source(), path + "." + key + ": must be a table");
        return nullptr;
    }
    return node->as_table();
}

bool Reader::ReadWind(const toml::table& world, World* out) {
    // The wind table is optional, but once present both from and knots are required, since their
    // fallbacks are nullopt.
    const toml::node* node = world.get("wind");
    if (node == nullptr) {
        return true;
    }
    const toml::table* wind = Table(world, "world", "wind", false);
    if (wind == nullptr) {
        return false;
    }
    return CheckKeys(*wind, "world.wind", {"from", "knots"}) &&
           ReadNumber(*wind, "world.wind", "from", Degrees, std::nullopt, &out->wind.from) &&
           ReadNumber(*wind, "world.wind", "knots", WindSpeed, std::nullopt, &out->wind.knots);
}

bool Reader::ReadStations(const toml::table& world, World* out) {
    const toml::node* node = world.get("stations");
    if (node == nullptr) {
        return true;
    }
    // Anything but an array, including a single [world.stations] table, is refused here.
    const toml::array* list = node->as_array();
    if (list == nullptr) {
        return Fail(node->source(),
                    "world.stations: must be a list of tables ([[world.stations]])");
    }
    // The count is checked before reserve, so a huge list fails without allocating for it.
    if (list->size() > MostStations) {
        return Fail(node->source(), "world.stations: " + std::to_string(list->size()) +
                                        " stations; a world may hold at most " +
                                        std::to_string(MostStations));
    }
    out->stations.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string path = "world.stations[" + std::to_string(i) + "]";
        const toml::table* table = list->get(i)->as_table();
        if (table == nullptr) {
            return Fail(list->get(i)->source(), path + ": must be a table");
        }
        Station station;
        if (!ReadStation(*table, path, &station)) {
            return false;
        }
        // The index is taken from stations.size() before push_back, so it equals the new station's
        // position. A repeated ident, as in ABC, XYZ, ABC, fails at world.stations[2].ident and
        // the station is not stored.
        if (!out->station_index.emplace(station.ident, out->stations.size()).second) {
            // The get cannot return null here, because ReadStation has already required the ident
            // key.
            return Fail(table->get("ident")->source(),
                        path + ".ident: '" + station.ident + "' names an earlier station too");
        }
        out->stations.push_back(std::move(station));
    }
    return true;
}

bool Reader::ReadStation(const toml::table& table, const std::string& path, Station* out) {
    const toml::node* ident = nullptr;
    // Keys are checked before any value, so a misspelt key is reported ahead of a missing one. The
    // ident is required, and its node is kept so its error can point at it.
    if (!CheckKeys(
            table, path,
            {"ident", "type", "lat", "lon", "elevation", "range", "course", "glideslope", "dme"}) ||
        !ReadText(table, path, "ident", &out->ident, &ident)) {
        return false;
    }
    if (!GoodIdent(out->ident)) {
        return Fail(ident->source(), path + ".ident: must be 1 to " + std::to_string(LongestIdent) +
                                         " printable characters without spaces");
    }
    // lat and lon are required; elevation falls back to 0.
    return ReadStationKind(table, path, out) &&
           ReadNumber(table, path, "lat", Latitude, std::nullopt, &out->position.lat) &&
           ReadNumber(table, path, "lon", Longitude, std::nullopt, &out->position.lon) &&
           ReadNumber(table, path, "elevation", Elevation, 0.0, &out->elevation);
}

// The type, and the keys that only some types take: a range for what a radio receives, a front
// course for a localizer, a glide path for an ILS, a DME where it is optional.
bool Reader::ReadStationKind(const toml::table& table, const std::string& path, Station* out) {
    std::string name;
    const toml::node* type = nullptr;
    if (!ReadText(table, path, "type", &name, &type)) {
        return false;
    }
    const StationFacts* facts = nullptr;
    std::string names;
    // The whole list of names is built even after a match, for the error message. The cast relies
    // on StationTypes being in StationType's order. A name matching no entry reports every valid
    // name.
    for (size_t i = 0; i < StationTypeCount; ++i) {
        names += std::string(i ? ", " : "") + StationTypes[i].name;
        if (name == StationTypes[i].name) {
            out->type = static_cast<StationType>(i);
            facts = &StationTypes[i];
        }
    }
    if (facts == nullptr) {
        return Fail(type->source(), path + ".type: '" + name + "' is none of " + names);
    }
    // Keys a type has no use for are refused when present, for example "course" on a type whose
    // facts have no localizer.
    const std::pair<const char*, bool> takes[] = {
        {"range", facts->receiver != Receiver::None},
        {"course", facts->localizer},
        {"glideslope", facts->glideslope},
        {"dme", facts->dme == DmeFit::Optional},
    };
    for (const auto& [key, taken] : takes) {
        if (!taken && table.get(key) != nullptr) {
            return Fail(table.get(key)->source(),
                        path + "." + key + ": a station of type '" + name + "' has none");
        }
    }
    // A localizer type must give its course. Other types store 0, since the check above already
    // refused the key for them.
    const std::optional<double> course =
        facts->localizer ? std::nullopt : std::optional<double>(0.0);
    // A type whose default_range is nullopt must give range. Types without a glide path store 3.0,
    // because the key is refused for them. dme is set only where the type allows it; otherwise the
    // station keeps its initial value.
    return ReadNumber(table, path, "range", Range, facts->default_range, &out->range) &&
           ReadNumber(table, path, "course", Degrees, course, &out->course) &&
           ReadNumber(table, path, "glideslope", GlidePath, 3.0, &out->glideslope) &&
           ReadBool(table, path, "dme", &out->dme);
}

bool Reader::ReadAircraft(const toml::table& world, Aircraft* out) {
    // The aircraft table is required, and so are its lat and lon; altitude, heading and speed fall
    // back to 0.
    const toml::table* table = Table(world, "world", "aircraft", true);
    if (table == nullptr) {
        return false;
    }
    const std::string path = "world.aircraft";
    if (!CheckKeys(*table, path, {"lat", "lon", "altitude", "heading", "speed", "command"}) ||
        !ReadNumber(*table, path, "lat", Latitude, std::nullopt, &out->position.lat) ||
        !ReadNumber(*table, path, "lon", Longitude, std::nullopt, &out->position.lon) ||
        !ReadNumber(*table, path, "altitude", Altitude, 0.0, &out->altitude) ||
        !ReadNumber(*table, path, "heading", Degrees, 0.0, &out->heading) ||
        !ReadNumber(*table, path, "speed", Airspeed, 0.0, &out->speed)) {
        return false;
    }
    out->heading = Wrap360(out->heading);
    // The commanded heading starts equal to the wrapped heading.
    out->commanded_heading = out->heading;
    return ReadCommand(*table, path, out);
}

bool Reader::ReadCommand(const toml::table& table, const std::string& path, Aircraft* out) {
    // The command is optional; without it out->command keeps its initial value.
    if (table.get("command") == nullptr) {
        return true;
    }
    std::string name;
    const toml::node* node = nullptr;
    if (!ReadText(table, path, "command", &name, &node)) {
        return false;
    }
    // On a miss, every name in FlightCommandNames is listed in the error, in table order.
    if (const std::optional<FlightCommand> command = FindFlightCommand(name)) {
        out->command = *command;
        return true;
    }
    std::string names;
    for (size_t i = 0; i < FlightCommandCount; ++i) {
        names += std::string(i ? ", " : "") + FlightCommandNames[i];
    }
    return Fail(node->source(), path + ".command: '" + name + "' is none of " + names);
}

// A radio tuned by identifier: nothing ("" or no key), or a station that radio can receive.
bool Reader::ReadTuned(const toml::table& table, const std::string& path, const char* key,
                       Receiver receiver, const World& world, std::string* out) {
    // An absent key leaves *out as it was. A present value must be text, and CheckTuning's reason
    // for refusing it becomes the error message at that value.
    if (table.get(key) == nullptr) {
        return true;
    }
    const toml::node* node = nullptr;
    if (!ReadText(table, path, key, out, &node)) {
        return false;
    }
    std::string why;
    if (!CheckTuning(world, receiver, *out, &why)) {
        return Fail(node->source(), path + "." + key + ": " + why);
    }
    return true;
}

bool Reader::ReadPlan(const toml::table& table, const std::string& path, World* out) {
    // Without a gps key the waypoint list stays empty, so any gps_active given there fails in
    // ReadActive.
    const toml::node* node = table.get("gps");
    if (node == nullptr) {
        return ReadActive(table, path, out);  // an active waypoint needs a plan
    }
    const toml::array* list = node->as_array();
    if (list == nullptr) {
        return Fail(node->source(), path + ".gps: must be a list of identifiers");
    }
    // Each item must be a string naming a station already read. Repeats are allowed and kept in
    // order.
    for (size_t i = 0; i < list->size(); ++i) {
        const toml::node& item = *list->get(i);
        const std::string name = path + ".gps[" + std::to_string(i) + "]";
        const std::optional<std::string_view> ident = item.value<std::string_view>();
        if (!item.is_string() || !ident) {
            return Fail(item.source(), name + ": must be a quoted identifier");
        }
        if (FindStation(*out, *ident) == nullptr) {
            return Fail(item.source(), name + ": '" + std::string(*ident) + "' names no station");
        }
        out->radios.gps.waypoints.emplace_back(*ident);
    }
    return ReadActive(table, path, out);
}

// The active waypoint, when the flight starts on a later leg of the plan: the first waypoint of
// that identifier, the leg to it from the one before.
bool Reader::ReadActive(const toml::table& table, const std::string& path, World* out) {
    if (table.get("gps_active") == nullptr) {
        return true;
    }
    std::string ident;
    const toml::node* node = nullptr;
    if (!ReadText(table, path, "gps_active", &ident, &node)) {
        return false;
    }
    GpsPlan& plan = out->radios.gps;
    // Without gps_active, plan.active keeps its initial value.
    const auto found = std::find(plan.waypoints.begin(), plan.waypoints.end(), ident);
    if (found == plan.waypoints.end()) {
        return Fail(node->source(),
                    path + ".gps_active: '" + ident + "' is no waypoint of world.radios.gps");
    }
    // The index comes from the iterator's distance. With waypoints A, B, C and gps_active "C",
    // active is 2.
    plan.active = static_cast<size_t>(found - plan.waypoints.begin());
    return true;
}

// The radios after the stations and the aircraft: they name stations, and the heading bug starts
// on the aircraft's heading unless the table sets it.
bool Reader::ReadRadios(const toml::table& world, World* out) {
    const std::string path = "world.radios";
    Radios& radios = out->radios;
    // These defaults are set before the table is looked up, so they hold even when [world.radios]
    // is absent.
    radios.heading_bug = out->aircraft.heading;
    radios.gps.origin = out->aircraft.position;
    const toml::table* table = Table(world, "world", "radios", false);
    if (table == nullptr) {
        // A null table is success only if the key is absent. Otherwise Table has already recorded
        // "must be a table".
        return world.get("radios") == nullptr;
    }
    return CheckKeys(*table, path,
                     {"nav1", "nav2", "adf", "nav1_course", "nav2_course", "heading_bug", "gps",
                      "gps_active"}) &&
           ReadTuned(*table, path, "nav1", Receiver::Nav, *out, &radios.nav1) &&
           ReadTuned(*table, path, "nav2", Receiver::Nav, *out, &radios.nav2) &&
           ReadTuned(*table, path, "adf", Receiver::Adf, *out, &radios.adf) &&
           ReadNumber(*table, path, "nav1_course", Degrees, 0.0, &radios.nav1_course) &&
           ReadNumber(*table, path, "nav2_course", Degrees, 0.0, &radios.nav2_course) &&
           ReadNumber(*table, path, "heading_bug", Degrees, radios.heading_bug,
                      &radios.heading_bug) &&
           ReadPlan(*table, path, out);
}

// The order is required: stations before radios, because tuning and the plan look stations up, and
// aircraft before radios for the heading bug and the GPS origin.
bool Reader::Read(const toml::table& table, World* out) {
    return CheckKeys(table, "world",
                     {"magnetic_variation", "wind", "stations", "aircraft", "radios"}) &&
           ReadNumber(table, "world", "magnetic_variation", Variation, 0.0,
                      &out->magnetic_variation) &&
           ReadWind(table, out) && ReadStations(table, out) &&
           ReadAircraft(table, &out->aircraft) && ReadRadios(table, out);
}

}  // namespace

std::string WorldError::ToString() const {
    if (line <= 0) {
        return message;
    }
    return std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

bool ReadWorld(const toml::table& table, World* out, WorldError* error) {
    // Reading goes into a local World and is moved into *out only on success, so this code leaves
    // *out untouched on failure.
    World world;
    Reader reader(error);
    if (!reader.Read(table, &world)) {
        return false;
    }
    *out = std::move(world);
    return true;
}

namespace {

// Carries a TOML read or parse failure's position and message over into a WorldError.
bool Refuse(const TomlFailure& failure, WorldError* error) {
    *error = {.line = failure.line, .column = failure.column, .message = failure.message};
    return false;
}

}  // namespace

bool ParseWorld(std::string_view text, World* out, WorldError* error) {
    toml::table root;
    TomlFailure failure;
    if (!ParseTomlText(text, "world", WorldFileLimits, &root, &failure)) {
        return Refuse(failure, error);
    }
    const toml::node* world = root.get("world");
    if (world == nullptr || !world->is_table()) {
        *error = {
            .line = world ? static_cast<int>(world->source().begin.line) : 0,
            .column = world ? static_cast<int>(world->source().begin.column) : 0,
            .message = world ? "world: must be a table" : "world: a [world] table is missing"};
        return false;
    }
    return ReadWorld(*world->as_table(), out, error);
}

bool LoadWorld(const std::string& path, World* out, WorldError* error) {
    std::string text;
    TomlFailure failure;
    // File-reading failures and later parse or content failures both come back through *error in
    // the same form.
    if (!ReadTomlFile(path, WorldFileLimits, &text, &failure)) {
        return Refuse(failure, error);
    }
    return ParseWorld(text, out, error);
}

}  // namespace ehsi::world
