// What the receivers and the autopilot both ask of a station: whether it is heard, whether its
// glideslope is, and the course line a NAV receiver measures the aircraft against.
#pragma once

#include <optional>
#include <string>

#include "world/geo.h"
#include "world/world.h"

namespace ehsi::world {

// Angles between the world's magnetic reference and true north.
inline double ToTrue(const World& world, double magnetic) {
    return Wrap360(magnetic + world.magnetic_variation);
}
inline double ToMagnetic(const World& world, double true_degrees) {
    return Wrap360(true_degrees - world.magnetic_variation);
}

// Heard: within the station's range along the ground and in sight of the aircraft.
bool Received(const World& world, const Station& station);

// The glideslope is heard with its localizer, on the approach side of the threshold, within the
// glide path's sector either side of the approach course.
inline constexpr double GlideslopeSector = 8.0;
bool GlideslopeReceived(const World& world, const Station& station);

// The station NAV1 or NAV2 is tuned to when a NAV receiver can hear that kind at all; else null.
const Station* NavStation(const World& world, const std::string& ident);

// The course line of a NAV station: a VOR's through the station on the selected course, a
// localizer's through the threshold on its own front course (a receiver ignores the course
// selector on a localizer). Azimuth in true degrees.
struct CourseLine {
    Position origin;
    double azimuth = 0.0;
};
CourseLine NavCourseLine(const World& world, const Station& station, double selected_course);

// A leg shorter than this has no direction to be off or to track.
inline constexpr double ShortestLeg_m = 1.0;

// The GPS's active leg: from the waypoint before the active one (or the plan's origin) to the
// active waypoint; none when the plan has no active waypoint that the world knows.
struct GpsLeg {
    Position start;
    const Station* waypoint = nullptr;
};
std::optional<GpsLeg> ActiveLeg(const World& world);

}  // namespace ehsi::world
