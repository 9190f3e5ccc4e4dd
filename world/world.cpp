// What the NAV receivers, the ADF and the GPS make of the world: reception, bearings, slant
// distances, deviations, TO/FROM and the GPS's leg, in the units of the variables the gauge reads.
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "world/reception.h"

namespace ehsi::world {

namespace {

// Kept as a constant so the angle sums below convert both ways by the same factor, as in
// LineDeviation, which divides by it to return degrees.
constexpr double DegreesToRadians = std::numbers::pi / 180.0;

double FeetToMetres(double feet) {
    return feet * MetresPerFoot;
}

// Degrees off scaled so that `full_scale` degrees is full deflection, then held there: with the
// VOR's 10 degrees, 5 off gives 63.5 units and 20 off stops at 127.
double NeedleUnits(double degrees, double full_scale) {
    return std::clamp(degrees / full_scale * FullScaleUnits, -FullScaleUnits, FullScaleUnits);
}

// The angle by which the aircraft is off a course line, seen from the line's origin, positive when
// the line lies to the aircraft's right. `off` is the radial the aircraft is on less the line's
// azimuth; on the far side of the origin (TO a VOR, or approaching a localizer) the sides swap
// with the direction of flight, which the cosine's magnitude takes care of.
double LineDeviation(double off) {
    const double radians = off * DegreesToRadians;
    // Taking the cosine's magnitude keeps the result within plus or minus 90 degrees on either
    // side of the origin: off 30 and off 150 both give atan2(0.5, 0.866), 30 degrees, so both
    // return -30.
    return -std::atan2(std::sin(radians), std::fabs(std::cos(radians))) / DegreesToRadians;
}

// `azimuth_to` points away from the station at the aircraft's end, so adding 180 turns it back
// toward the station; the heading is made true to match, and the result is where the station lies
// clockwise from the nose.
double RelativeBearing(const World& world, const Path& from_station) {
    const double bearing = from_station.azimuth_to + 180.0;  // back along the path, to the station
    return Wrap360(bearing - ToTrue(world, world.aircraft.heading));
}

// By the type table, a VOR-DME or DME always gives a distance, a localizer or ILS only when its
// `dme` is set.
bool GivesDme(const Station& station) {
    const DmeFit fit = Facts(station.type).dme;
    return fit == DmeFit::Always || (fit == DmeFit::Optional && station.dme);
}

// Needs the angle above the threshold less the glide path's angle, so above the path reads
// positive: seen at 3.35 degrees on a 3.0 path, 0.35 / 0.7 * 127 gives 63.5.
void ReadGlideslope(const World& world, const Station& station, NavReading& reading) {
    if (!GlideslopeReceived(world, station)) {
        return;
    }
    const LocalView view = ViewFrom(station.position, FeetToMetres(station.elevation),
                                    world.aircraft.position, FeetToMetres(world.aircraft.altitude));
    reading.glide_flag = 1.0;
    reading.glide_deviation =
        NeedleUnits(view.elevation_deg - station.glideslope, GlideslopeFullScale);
}

// Deviation and TO/FROM against the course line; a localizer has no TO/FROM.
void ReadCourse(const World& world, const Station& station, double selected_course,
                const Path& from_station, NavReading& reading) {
    const StationFacts& facts = Facts(station.type);
    // A localizer's line follows its own front course; any other station's line follows the course
    // the knob selected.
    const CourseLine line = NavCourseLine(world, station, selected_course);
    const double off = Wrap180(from_station.azimuth_from - line.azimuth);
    const double full_scale = facts.localizer ? LocalizerFullScale : VorFullScale;
    reading.deviation = NeedleUnits(LineDeviation(off), full_scale);
    if (facts.radials) {
        // Within 90 degrees of the line's azimuth the aircraft is past the station (FROM), beyond
        // 90 it is short of it (TO); exactly abeam the cosine is zero and the flag reads none.
        const double along = std::cos(off * DegreesToRadians);
        reading.to_from = along > 0.0 ? ToFromFrom : along < 0.0 ? ToFromTo : ToFromNone;
    }
}

// The order matters: the code is set before reception so the station's kind shows even unheard,
// and the DME distance before the VOR/localizer test, so a lone DME gives a distance with the
// signal still 0.
NavReading ReadNav(const World& world, const std::string& ident, double selected_course) {
    NavReading reading;
    const Station* station = NavStation(world, ident);
    if (station == nullptr) {
        return reading;
    }
    const StationFacts& facts = Facts(station->type);
    reading.code = (facts.localizer ? LocalizerBit : 0) | (facts.glideslope ? GlideslopeBit : 0);
    if (!Received(world, *station)) {
        return reading;
    }
    if (GivesDme(*station)) {
        reading.dme =
            SlantDistance(station->position, FeetToMetres(station->elevation),
                          world.aircraft.position, FeetToMetres(world.aircraft.altitude)) /
            MetresPerNauticalMile;
    }
    if (!facts.radials && !facts.localizer) {
        return reading;  // a DME alone: a distance, but nothing to navigate by
    }
    const Path from_station = Inverse(station->position, world.aircraft.position);
    reading.signal = 1.0;
    reading.ident = station->ident;
    reading.relative_bearing = RelativeBearing(world, from_station);
    ReadCourse(world, *station, selected_course, from_station, reading);
    if (facts.glideslope) {
        ReadGlideslope(world, *station, reading);
    }
    return reading;
}

// Anything but an ADF station, or one out of reach, leaves the reading with no signal and the
// pointer parked.
AdfReading ReadAdf(const World& world) {
    AdfReading reading;
    const Station* station = FindStation(world, world.radios.adf);
    if (station == nullptr || Facts(station->type).receiver != Receiver::Adf ||
        !Received(world, *station)) {
        return reading;
    }
    reading.signal = 1.0;
    reading.relative_bearing =
        RelativeBearing(world, Inverse(station->position, world.aircraft.position));
    return reading;
}

GpsReading ReadGps(const World& world) {
    GpsReading reading;
    // Ground speed is given whether or not a leg is active.
    reading.ground_speed_ms = Ground(world).speed * MetresPerSecondPerKnot;
    const std::optional<GpsLeg> leg = ActiveLeg(world);
    if (!leg) {
        return reading;
    }
    const Station* waypoint = leg->waypoint;
    const Path to_waypoint = Inverse(world.aircraft.position, waypoint->position);
    reading.ident = waypoint->ident;
    reading.distance_m = to_waypoint.distance_m;
    reading.bearing_deg = ToMagnetic(world, to_waypoint.azimuth_from);
    reading.bearing_rad = reading.bearing_deg * DegreesToRadians;
    const Path along_leg = Inverse(leg->start, waypoint->position);
    // Below ShortestLeg_m the cross-track stays at 0.
    if (along_leg.distance_m >= ShortestLeg_m) {
        reading.cross_track_m =
            OffsetFromLine(leg->start, along_leg.azimuth_from, world.aircraft.position).left_m;
    }
    return reading;
}

}  // namespace

bool IndexStations(World& world) {
    world.station_index.clear();
    bool unique = true;
    for (size_t i = 0; i < world.stations.size(); ++i) {
        // `&& unique` stands after the emplace so that every station is still indexed after the
        // first duplicate; the other order would stop inserting there.
        unique = world.station_index.emplace(world.stations[i].ident, i).second && unique;
    }
    return unique;
}

// The index is believed only where its entry is in range and names the same identifier; a miss is
// final only while it has one entry per station, so after duplicates or a change of size the list
// is walked.
const Station* FindStation(const World& world, std::string_view ident) {
    const std::vector<Station>& stations = world.stations;
    if (!world.station_index.empty()) {
        const auto found = world.station_index.find(ident);
        if (found == world.station_index.end()) {
            if (world.station_index.size() == stations.size()) {
                return nullptr;
            }
        } else if (found->second < stations.size() && stations[found->second].ident == ident) {
            return &stations[found->second];
        }
    }
    for (const Station& station : world.stations) {
        if (station.ident == ident) {
            return &station;
        }
    }
    return nullptr;
}

namespace {

const char* ReceiverName(Receiver receiver) {
    switch (receiver) {
        case Receiver::Nav:
            return "a NAV receiver";
        case Receiver::Adf:
            return "the ADF";
        case Receiver::None:
            break;
    }
    return "no radio";
}

}  // namespace

// Tuning to nothing is always allowed, and `why` is written only on a false return.
bool CheckTuning(const World& world, Receiver receiver, std::string_view ident, std::string* why) {
    if (ident.empty()) {
        return true;
    }
    const Station* station = FindStation(world, ident);
    if (station != nullptr && Facts(station->type).receiver == receiver) {
        return true;
    }
    if (station == nullptr) {
        *why = "'" + std::string(ident) + "' names no station";
    } else {
        *why = "'" + std::string(ident) + "' is a station of type '" + Facts(station->type).name +
               "', which " + ReceiverName(receiver) + " cannot receive";
    }
    return false;
}

const Station* NavStation(const World& world, const std::string& ident) {
    const Station* station = FindStation(world, ident);
    return station != nullptr && Facts(station->type).receiver == Receiver::Nav ? station : nullptr;
}

bool Received(const World& world, const Station& station) {
    // Written as a negation so that a NaN range, like zero or a negative one, is never received.
    if (!(station.range > 0.0)) {
        return false;
    }
    const Path path = Inverse(station.position, world.aircraft.position);
    // The range is compared along the ground in metres; line of sight between the two heights must
    // hold as well.
    return path.distance_m < station.range * MetresPerNauticalMile &&
           InSight(station.position, FeetToMetres(station.elevation), world.aircraft.position,
                   FeetToMetres(world.aircraft.altitude));
}

bool GlideslopeReceived(const World& world, const Station& station) {
    if (!Facts(station.type).glideslope || !Received(world, station)) {
        return false;
    }
    // The selected course is passed as 0 because a glideslope station is a localizer, whose line
    // always uses its own course.
    const CourseLine line = NavCourseLine(world, station, 0.0);
    const double off =
        Wrap180(Inverse(station.position, world.aircraft.position).azimuth_from - line.azimuth);
    // A negative cosine puts the aircraft on the approach side of the threshold, and it must also
    // lie within GlideslopeSector of the centreline.
    return std::cos(off * DegreesToRadians) < 0.0 &&
           std::fabs(LineDeviation(off)) <= GlideslopeSector;
}

CourseLine NavCourseLine(const World& world, const Station& station, double selected_course) {
    const double course = Facts(station.type).localizer ? station.course : selected_course;
    return {.origin = station.position, .azimuth = ToTrue(world, course)};
}

// An active index past the end or an unknown waypoint gives no leg; an unknown previous waypoint
// makes the leg start at the plan's origin instead.
std::optional<GpsLeg> ActiveLeg(const World& world) {
    const GpsPlan& plan = world.radios.gps;
    if (plan.active >= plan.waypoints.size()) {
        return std::nullopt;
    }
    const Station* waypoint = FindStation(world, plan.waypoints[plan.active]);
    if (waypoint == nullptr) {
        return std::nullopt;
    }
    GpsLeg leg{.start = plan.origin, .waypoint = waypoint};
    if (plan.active > 0) {
        if (const Station* previous = FindStation(world, plan.waypoints[plan.active - 1])) {
            leg.start = previous->position;
        }
    }
    return leg;
}

GroundVector Ground(const World& world) {
    const Aircraft& aircraft = world.aircraft;
    const double heading = ToTrue(world, aircraft.heading) * DegreesToRadians;
    // The wind is given as where it comes from, so 180 turns it into the direction it blows toward
    // before the two vectors are added: heading 360 true at 100 knots with wind from 270 at 20
    // gives east 20, north 100, track about 11.3 degrees true, 102 knots.
    const double wind_to = ToTrue(world, world.wind.from + 180.0) * DegreesToRadians;
    const double east = aircraft.speed * std::sin(heading) + world.wind.knots * std::sin(wind_to);
    const double north = aircraft.speed * std::cos(heading) + world.wind.knots * std::cos(wind_to);
    return {.track = ToMagnetic(world, std::atan2(east, north) / DegreesToRadians),
            .speed = std::hypot(east, north)};
}

Readings Derive(const World& world) {
    return {
        .heading = Wrap360(world.aircraft.heading),
        .nav1 = ReadNav(world, world.radios.nav1, world.radios.nav1_course),
        .nav2 = ReadNav(world, world.radios.nav2, world.radios.nav2_course),
        .adf = ReadAdf(world),
        .gps = ReadGps(world),
    };
}

}  // namespace ehsi::world
