// How the aircraft flies: each flight command names the heading to turn to (and whether to follow
// the glideslope down); the aircraft turns to it at the standard rate, moves along its track
// through the wind, and the GPS sequences its legs as waypoints are reached.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "world/reception.h"
#include "world/world.h"

namespace ehsi::world {

namespace {

constexpr double DegreesToRadians = std::numbers::pi / 180.0;

constexpr double StandardRate = 3.0;  // degrees a second
constexpr double LongestStep = 0.25;  // seconds

// Intercepts: the angle to the course line grows with the distance off it, up to this angle at
// this distance and no more. A shorter distance would turn faster than the standard rate can
// follow and overshoot; a longer one leaves a localizer needle off centre for minutes.
constexpr double InterceptAngle = 45.0;
constexpr double FullInterceptOffset_m = 0.3 * MetresPerNauticalMile;

// Down the glideslope no faster than 2000 feet a minute.
constexpr double SteepestDescent_ms = 2000.0 * MetresPerFoot / 60.0;

// The heading that makes good a true track through the wind, in true degrees.
double HeadingForTrack(const World& world, double track) {
    const double speed = world.aircraft.speed;
    if (!(speed > 0.0)) {
        return track;
    }
    const double wind_to = ToTrue(world, world.wind.from + 180.0);
    const double across = world.wind.knots * std::sin((wind_to - track) * DegreesToRadians);
    return track - std::asin(std::clamp(across / speed, -1.0, 1.0)) / DegreesToRadians;
}

// The magnetic heading that intercepts and then tracks a line, wind allowed for.
double SteerAlong(const World& world, Position origin, double azimuth) {
    const LineOffset offset = OffsetFromLine(origin, azimuth, world.aircraft.position);
    const double share = std::clamp(offset.left_m / FullInterceptOffset_m, -1.0, 1.0);
    const double track = offset.azimuth + InterceptAngle * share;
    return ToMagnetic(world, HeadingForTrack(world, track));
}

// Each returns the magnetic heading to turn to, or none to hold the heading flown.
using LateralGuidance = std::optional<double> (*)(const World& world);

std::optional<double> CommandedHeading(const World& world) {
    return world.aircraft.commanded_heading;
}

std::optional<double> BugHeading(const World& world) {
    return world.radios.heading_bug;
}

// Without a VOR or localizer heard on NAV1 the heading is held.
std::optional<double> Nav1Heading(const World& world) {
    const Station* station = NavStation(world, world.radios.nav1);
    if (station == nullptr || !Received(world, *station)) {
        return std::nullopt;
    }
    const StationFacts& facts = Facts(station->type);
    if (!facts.radials && !facts.localizer) {
        return std::nullopt;
    }
    const CourseLine line = NavCourseLine(world, *station, world.radios.nav1_course);
    return SteerAlong(world, line.origin, line.azimuth);
}

std::optional<double> GpsHeading(const World& world) {
    const std::optional<GpsLeg> leg = ActiveLeg(world);
    if (!leg) {
        return std::nullopt;
    }
    const Path along = Inverse(leg->start, leg->waypoint->position);
    if (along.distance_m < ShortestLeg_m) {
        return std::nullopt;  // a leg with no length has no direction to track
    }
    return SteerAlong(world, leg->start, along.azimuth_from);
}

struct CommandGuidance {
    LateralGuidance lateral;
    bool glideslope;
};

constexpr CommandGuidance Guidance[] = {
    {.lateral = CommandedHeading, .glideslope = false},
    {.lateral = BugHeading, .glideslope = false},
    {.lateral = Nav1Heading, .glideslope = false},
    {.lateral = Nav1Heading, .glideslope = true},
    {.lateral = GpsHeading, .glideslope = false},
};
static_assert(sizeof(Guidance) / sizeof(Guidance[0]) == FlightCommandCount);

void Turn(Aircraft& aircraft, double target, double seconds) {
    const double most = StandardRate * seconds;
    const double turn = std::clamp(Wrap180(target - aircraft.heading), -most, most);
    aircraft.heading = Wrap360(aircraft.heading + turn);
}

void Move(World& world, double seconds) {
    const GroundVector ground = Ground(world);
    world.aircraft.position = Direct(world.aircraft.position, ToTrue(world, ground.track),
                                     ground.speed * MetresPerSecondPerKnot * seconds);
}

// Down to the glide path when above it, never below the threshold; below the path the altitude
// is held until the path comes down to meet the aircraft.
void Descend(World& world, double seconds) {
    const Station* station = NavStation(world, world.radios.nav1);
    if (station == nullptr || !GlideslopeReceived(world, *station)) {
        return;
    }
    Aircraft& aircraft = world.aircraft;
    const LocalView view = ViewFrom(station->position, station->elevation * MetresPerFoot,
                                    aircraft.position, aircraft.altitude * MetresPerFoot);
    const double path_m = view.horizontal_m * std::tan(station->glideslope * DegreesToRadians);
    const double above_m = view.up_m - path_m;
    if (above_m <= 0.0) {
        return;
    }
    const double down_m = std::min(above_m, SteepestDescent_ms * seconds);
    aircraft.altitude = std::max(aircraft.altitude - down_m / MetresPerFoot, station->elevation);
}

// The next leg becomes active within a turn radius of the waypoint, or once the aircraft has
// passed abeam it. The last waypoint stays active.
void Sequence(World& world) {
    GpsPlan& plan = world.radios.gps;
    const std::optional<GpsLeg> leg = ActiveLeg(world);
    if (!leg || plan.active + 1 >= plan.waypoints.size()) {
        return;
    }
    const Position target = leg->waypoint->position;
    const Path along_leg = Inverse(leg->start, target);
    const LineOffset offset =
        OffsetFromLine(leg->start, along_leg.azimuth_from, world.aircraft.position);
    const double speed_ms = Ground(world).speed * MetresPerSecondPerKnot;
    const double turn_radius_m = speed_ms / (StandardRate * DegreesToRadians);
    if (Inverse(world.aircraft.position, target).distance_m < turn_radius_m ||
        offset.along_m >= along_leg.distance_m) {
        ++plan.active;
    }
}

void StepOnce(World& world, double seconds) {
    const CommandGuidance& guidance = Guidance[static_cast<size_t>(world.aircraft.command)];
    // Half the turn before moving and half after: the track flown in the step is the one half
    // way through it, which keeps a long step on the path of many short ones.
    const std::optional<double> heading = guidance.lateral(world);
    if (heading) {
        Turn(world.aircraft, *heading, seconds / 2.0);
    }
    Move(world, seconds);
    if (heading) {
        Turn(world.aircraft, *heading, seconds / 2.0);
    }
    if (guidance.glideslope) {
        Descend(world, seconds);
    }
    Sequence(world);
}

}  // namespace

void Step(World& world, double seconds) {
    if (!std::isfinite(seconds) ||
        static_cast<size_t>(world.aircraft.command) >= FlightCommandCount) {
        return;
    }
    while (seconds > 0.0) {
        const double step = std::min(seconds, LongestStep);
        StepOnce(world, step);
        seconds -= step;
    }
}

}  // namespace ehsi::world
