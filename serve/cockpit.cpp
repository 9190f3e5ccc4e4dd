// The bench's world flown from the page: flight requests checked whole where they enter, one world
// tick per host tick, the held values written before every pass, and the moving map's data.
#include "serve/cockpit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/host.h"
#include "host/view.h"
#include "world/reception.h"

namespace ehsi::serve {

namespace {

// How far the map draws a course line either side of its station.
constexpr double CourseLineReach_m = 40.0 * world::MetresPerNauticalMile;

// The bounds of what the page may ask of the aircraft.
struct Bound {
    const char* key;
    double lowest;
    double highest;
    const char* unit;
};
constexpr Bound HeadingBound = {.key = "heading", .lowest = 0.0, .highest = 360.0, .unit = "°"};
constexpr Bound SpeedBound = {.key = "speed", .lowest = 0.0, .highest = 400.0, .unit = " kt"};
constexpr Bound AltitudeBound = {
    .key = "altitude", .lowest = -1000.0, .highest = 45000.0, .unit = " ft"};
constexpr Bound WindFromBound = {.key = "from", .lowest = 0.0, .highest = 360.0, .unit = "°"};
constexpr Bound WindKnotsBound = {.key = "knots", .lowest = 0.0, .highest = 150.0, .unit = " kt"};
constexpr size_t LongestPlan = 20;

// Writes the shortest text that reads back as the same double, so 45000.0 gives "45000" and
// -1000.0 gives "-1000"; 32 characters hold any such form.
std::string Figure(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A number within its bound, or a message that names the key and the bound.
bool ReadBounded(const Json& value, const Bound& bound, double* out, std::string* error) {
    // NaN fails every comparison and would pass both bound tests, so the finiteness check is
    // needed. Both ends are inclusive, so a heading of 360 is accepted. A heading of 400 fails
    // with "heading must be a number from 0 to 360°", and *out is left untouched.
    if (!value.is_number() || !std::isfinite(value.get<double>()) ||
        value.get<double>() < bound.lowest || value.get<double>() > bound.highest) {
        *error = std::string(bound.key) + " must be a number from " + Figure(bound.lowest) +
                 " to " + Figure(bound.highest) + bound.unit;
        return false;
    }
    *out = value.get<double>();
    return true;
}

Json BoundJson(const Bound& bound) {
    return {{"lowest", bound.lowest}, {"highest", bound.highest}, {"unit", bound.unit}};
}

// An identifier the receiver can be tuned to: "" for none, or a station it hears.
bool ReadTuning(const world::World& world, const Json& value, const char* radio,
                world::Receiver receiver, std::string* out, std::string* error) {
    // Only a string is accepted; the empty string means the receiver is tuned to nothing.
    if (!value.is_string()) {
        *error = std::string(radio) + " takes a station's identifier, or \"\" for none";
        return false;
    }
    const std::string ident = value.get<std::string>();
    const world::Station* station = world::FindStation(world, ident);
    // An empty identifier is let through here as "none". Any other identifier must name a station.
    if (!ident.empty() && !station) {
        *error = "no station '" + ident + "' in the world";
        return false;
    }
    // The station's kind must feed this receiver. Tuning adf to a station whose Facts name the Nav
    // receiver fails with "adf cannot receive X, a <kind name>".
    if (station && world::Facts(station->type).receiver != receiver) {
        *error = std::string(radio) + " cannot receive " + ident + ", a " +
                 world::Facts(station->type).name;
        return false;
    }
    *out = ident;
    return true;
}

// A non-string and an unknown name get the same message. That message lists the names as fixed
// text, so it must change if FindFlightCommand's names change.
bool ReadCommand(const Json& value, world::FlightCommand* out, std::string* error) {
    if (value.is_string()) {
        if (const std::optional<world::FlightCommand> command =
                world::FindFlightCommand(value.get<std::string>())) {
            *out = *command;
            return true;
        }
    }
    *error = "command must be heading, bug, nav1, ils or gps";
    return false;
}

bool ReadPlan(const world::World& world, const Json& value, std::vector<std::string>* out,
              std::string* error) {
    // The size is checked before any item is read. An empty array is accepted and clears the plan;
    // 21 identifiers are refused.
    if (!value.is_array() || value.size() > LongestPlan) {
        *error = "gps takes a list of at most " + std::to_string(LongestPlan) + " identifiers";
        return false;
    }
    // On failure *out is left partly filled. Fly passes a local copy, so nothing reaches the
    // world.
    out->clear();
    for (const Json& item : value) {
        // Each identifier must name a station of any kind; repeats are not refused.
        if (!item.is_string() || !world::FindStation(world, item.get<std::string>())) {
            *error = "gps: " +
                     (item.is_string() ? "no station '" + item.get<std::string>() + "'"
                                       : std::string("identifiers are texts")) +
                     " in the world";
            return false;
        }
        out->push_back(item.get<std::string>());
    }
    return true;
}

bool ReadWind(const Json& value, world::Wind* out, std::string* error) {
    // Exactly the two keys "from" and "knots" are accepted; a third key is refused even when both
    // are valid.
    if (!value.is_object() || !value.contains("from") || !value.contains("knots") ||
        value.size() != 2) {
        *error = "wind takes {\"from\": degrees, \"knots\": speed}";
        return false;
    }
    // "from" is read first and short-circuits, so "knots" is checked only when "from" passed. A
    // half-written wind is discarded along with Fly's copy.
    return ReadBounded(value["from"], WindFromBound, &out->from, error) &&
           ReadBounded(value["knots"], WindKnotsBound, &out->knots, error);
}

bool ReadRadios(const world::World& world, const Json& request, world::Radios* radios,
                std::string* error) {
    using world::Receiver;
    // Each radio is optional, and an absent key keeps its current tuning. The first failure, in
    // the order nav1, nav2, adf, gives the message.
    if (request.contains("nav1") &&
        !ReadTuning(world, request["nav1"], "nav1", Receiver::Nav, &radios->nav1, error)) {
        return false;
    }
    if (request.contains("nav2") &&
        !ReadTuning(world, request["nav2"], "nav2", Receiver::Nav, &radios->nav2, error)) {
        return false;
    }
    if (request.contains("adf") &&
        !ReadTuning(world, request["adf"], "adf", Receiver::Adf, &radios->adf, error)) {
        return false;
    }
    return true;
}

// The aircraft's part of a request: a heading alone also means "hold this heading".
bool ReadAircraft(const Json& request, world::Aircraft* aircraft, std::string* error) {
    // A heading alone switches to heading hold at that heading.
    if (request.contains("heading")) {
        if (!ReadBounded(request["heading"], HeadingBound, &aircraft->commanded_heading, error)) {
            return false;
        }
        aircraft->command = world::FlightCommand::HeadingHold;
    }
    // The command is read after the heading, so {"heading": 90, "command": "gps"} ends in GPS mode
    // with the commanded heading still set to 90.
    if (request.contains("command")) {
        const world::FlightCommand before = aircraft->command;
        if (!ReadCommand(request["command"], &aircraft->command, error)) {
            return false;
        }
        // A switch into heading hold with no heading given captures the heading flown now. A
        // request that repeats heading hold while already holding keeps the held heading.
        if (aircraft->command == world::FlightCommand::HeadingHold &&
            !request.contains("heading") && before != world::FlightCommand::HeadingHold) {
            aircraft->commanded_heading = aircraft->heading;  // hold the heading flown now
        }
    }
    // Speed is read before altitude. An altitude error is reported only when the speed was absent
    // or valid.
    return (!request.contains("speed") ||
            ReadBounded(request["speed"], SpeedBound, &aircraft->speed, error)) &&
           (!request.contains("altitude") ||
            ReadBounded(request["altitude"], AltitudeBound, &aircraft->altitude, error));
}

Json PositionJson(world::Position position) {
    return Json::array({position.lat, position.lon});
}

Json StationJson(const world::Station& station) {
    Json out = {
        {"ident", station.ident},      {"type", world::Facts(station.type).name},
        {"lat", station.position.lat}, {"lon", station.position.lon},
        {"range", station.range},
    };
    // Only stations whose kind has a localizer carry a course.
    if (world::Facts(station.type).localizer) {
        out["course"] = station.course;
    }
    return out;
}

// The course line a NAV receiver measures against, drawn through its station both ways.
Json CourseLineJson(const world::World& world, const std::string& ident, double course) {
    const world::Station* station = world::NavStation(world, ident);
    // An unknown identifier, or a station with neither radials nor a localizer, gives a JSON null,
    // so the map draws no line for that radio.
    if (!station ||
        !(world::Facts(station->type).radials || world::Facts(station->type).localizer)) {
        return nullptr;
    }
    // The line's azimuth drives the geometry, while the course sent is its ToMagnetic form. The
    // "from" end is the reciprocal, so the drawn line spans 80 nm through the origin.
    const world::CourseLine line = world::NavCourseLine(world, *station, course);
    return {
        {"station", ident},
        {"course", world::ToMagnetic(world, line.azimuth)},
        {"from", PositionJson(world::Direct(line.origin, line.azimuth + 180.0, CourseLineReach_m))},
        {"to", PositionJson(world::Direct(line.origin, line.azimuth, CourseLineReach_m))},
        {"received", world::Received(world, *station)},
    };
}

Json AircraftJson(const world::World& world) {
    const world::Aircraft& aircraft = world.aircraft;
    // Track and ground speed come from world::Ground, so they can differ from the heading and
    // airspeed sent beside them.
    const world::GroundVector ground = world::Ground(world);
    return {
        {"lat", aircraft.position.lat},
        {"lon", aircraft.position.lon},
        {"altitude", aircraft.altitude},
        {"heading", aircraft.heading},
        {"speed", aircraft.speed},
        {"track", ground.track},
        {"ground_speed", ground.speed},
        {"command", world::FlightCommandNames[static_cast<size_t>(aircraft.command)]},
        {"commanded_heading", aircraft.commanded_heading},
    };
}

Json PlanJson(const world::World& world) {
    const world::GpsPlan& plan = world.radios.gps;
    Json legs = Json::array();
    // With no active leg, "active_leg" is null rather than an empty array.
    if (const std::optional<world::GpsLeg> leg = world::ActiveLeg(world)) {
        legs.push_back(
            {{"from", PositionJson(leg->start)}, {"to", PositionJson(leg->waypoint->position)}});
    }
    return {{"waypoints", plan.waypoints},
            {"active", plan.active},
            {"origin", PositionJson(plan.origin)},
            {"active_leg", legs.empty() ? Json() : legs[0]}};
}

}  // namespace

// The default sends every token not listed to World, so a new token is treated as a world reading
// unless it is added here.
VariableSource SourceOf(Token token) {
    switch (token) {
        case Token::Nav1Course:
        case Token::Nav2Course:
        case Token::HeadingBug:
            return VariableSource::Setting;
        case Token::TickCount:
        case Token::CoursePointerSource:
            return VariableSource::Host;
        default:
            return VariableSource::World;
    }
}

Json NumberJson(double value) {
    // JSON has no NaN or infinities, so those values go out as text.
    return std::isfinite(value) ? Json(value) : Json(host::ValueText(value));
}

Json TypedJson(const host::TypedValue& value) {
    // The variant's double and uint32_t alternatives are tried first; anything else is read as its
    // string.
    if (const double* number = std::get_if<double>(&value)) {
        return NumberJson(*number);
    }
    if (const uint32_t* integer = std::get_if<uint32_t>(&value)) {
        return *integer;
    }
    return std::get<std::string>(value);
}

Json VariableJson(const host::VariableStore& variables, const CatalogueEntry& entry) {
    switch (entry.kind) {
        case VariableKind::Numeric:
            return NumberJson(variables.Number(entry.token));
        case VariableKind::Integer:
        // Bit sets are read and sent as plain integers.
        case VariableKind::BitSet:
            return variables.Integer(entry.token);
        case VariableKind::Text: {
            const char* text = variables.Text(entry.token);
            return text ? Json(text) : Json(nullptr);
        }
    }
    // This is reached only for a kind value outside the enum.
    return nullptr;
}

void Holds::Apply(host::VariableStore& variables) const {
    // The map iterates by token, so holds are written in the same order on every pass.
    for (const auto& [token, value] : values_) {
        variables.Set(token, value);
    }
}

Json Holds::ToJson() const {
    Json out = Json::object();
    for (const auto& [token, value] : values_) {
        const CatalogueEntry* entry = FindCatalogueEntry(token);
        // A token missing from the catalogue is keyed by its number as text.
        out[entry ? entry->name : std::to_string(static_cast<uint32_t>(token))] = TypedJson(value);
    }
    return out;
}

// Members initialise in declaration order, so start_ copies the world before world_ moves from it.
Cockpit::Cockpit(world::World world) : start_(world), world_(std::move(world)) {}

void Cockpit::Restart(host::VariableStore& variables) {
    // Restart resets the world and the trail, and bumps restarts_ so that a page's trail position
    // from the old epoch is no longer trusted.
    world_ = start_;
    trail_.clear();
    trail_end_ = 0;
    ++restarts_;
    // With ticks_ at zero, the first tick after a restart records a trail point.
    ticks_ = 0;
    // The radio settings go into the store before Start writes the readings derived from the
    // restored world.
    world::StoreSettings(world_.radios, variables);
    Start(variables);
}

void Cockpit::Start(host::VariableStore& variables) const {
    world::Apply(world::Derive(world_), variables);
}

void Cockpit::Tick(host::VariableStore& variables) {
    world::Tick(world_, variables, 1.0 / design::TicksPerSecond);
    // A point is recorded on ticks 0, 36, 72 and so on.
    if (ticks_++ % TrailEveryTicks == 0) {
        trail_.push_back(world_.aircraft.position);
        // trail_end_ keeps counting past the cap, so trail numbers stay absolute. After 1000
        // points the deque holds points 100 to 999.
        ++trail_end_;
        if (trail_.size() > TrailLength) {
            trail_.pop_front();
        }
    }
}

bool Cockpit::Fly(const Json& request, std::string* error) {
    if (!request.is_object()) {
        *error = "a flight request is a JSON object";
        return false;
    }
    static constexpr std::string_view Keys[] = {"command", "heading", "speed", "altitude", "nav1",
                                                "nav2",    "adf",     "gps",   "wind"};
    // Every key is checked before any is read, so one misspelt key refuses the whole request.
    for (const auto& [key, value] : request.items()) {
        if (std::find(std::begin(Keys), std::end(Keys), key) == std::end(Keys)) {
            *error = "unknown flight setting '" + key +
                     "' (command, heading, speed, altitude, nav1, nav2, adf, gps, wind)";
            return false;
        }
    }
    // All reading goes into a copy, and world_ is replaced only when every part passed. A failure
    // leaves the world as it was, however much the readers wrote.
    world::World next = world_;
    // The plan is read into its own vector and installed only after all checks pass.
    std::vector<std::string> plan = next.radios.gps.waypoints;
    if (!ReadAircraft(request, &next.aircraft, error) ||
        !ReadRadios(next, request, &next.radios, error) ||
        (request.contains("wind") && !ReadWind(request["wind"], &next.wind, error)) ||
        (request.contains("gps") && !ReadPlan(next, request["gps"], &plan, error))) {
        return false;
    }
    if (request.contains("gps")) {
        // Any gps key restarts the plan at waypoint 0, from the aircraft's position now, even when
        // the list is unchanged.
        next.radios.gps = {.waypoints = plan, .active = 0, .origin = next.aircraft.position};
    }
    world_ = std::move(next);
    return true;
}

Json Cockpit::AircraftJson() const {
    return ehsi::serve::AircraftJson(world_);
}

Json FlightBoundsJson() {
    // The keys match the request's keys, with the wind's bounds nested under "wind" as in a
    // request.
    return {
        {HeadingBound.key, BoundJson(HeadingBound)},
        {SpeedBound.key, BoundJson(SpeedBound)},
        {AltitudeBound.key, BoundJson(AltitudeBound)},
        {"wind",
         {{WindFromBound.key, BoundJson(WindFromBound)},
          {WindKnotsBound.key, BoundJson(WindKnotsBound)}}},
    };
}

Json Cockpit::MapJson(uint64_t trail_from, std::optional<uint64_t> epoch, bool stations) const {
    // Without stations, "stations" is sent as null.
    Json station_list;
    if (stations) {
        station_list = Json::array();
        for (const world::Station& station : world_.stations) {
            station_list.push_back(StationJson(station));
        }
    }
    // first is the absolute number of the oldest point kept. With trail_end_ at 1000 and 900
    // points, first is 100.
    const uint64_t first = trail_end_ - trail_.size();
    // A matching epoch clamps trail_from into the kept range: 950 sends 50 points, 40 becomes 100,
    // and anything past the end sends none. A stale or absent epoch sends the whole trail.
    const uint64_t start = epoch == restarts_ ? std::clamp(trail_from, first, trail_end_) : first;
    Json trail = Json::array();
    for (uint64_t point = start; point < trail_end_; ++point) {
        // Subtracting first turns an absolute point number into a deque index.
        trail.push_back(PositionJson(trail_[point - first]));
    }
    const world::Radios& radios = world_.radios;
    return {
        {"stations", station_list},
        {"aircraft", AircraftJson()},
        {"trail", trail},
        {"trail_start", start},
        {"trail_end", trail_end_},
        {"trail_epoch", restarts_},
        {"radios", {{"nav1", radios.nav1}, {"nav2", radios.nav2}, {"adf", radios.adf}}},
        {"nav1_line", CourseLineJson(world_, radios.nav1, radios.nav1_course)},
        {"nav2_line", CourseLineJson(world_, radios.nav2, radios.nav2_course)},
        {"plan", PlanJson(world_)},
        {"wind", {{"from", world_.wind.from}, {"knots", world_.wind.knots}}},
        {"magnetic_variation", world_.magnetic_variation},
    };
}

}  // namespace ehsi::serve
