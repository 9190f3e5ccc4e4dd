// The world's geometry on WGS-84, asked of GeographicLib: geodesics for distances, azimuths and
// course lines, earth-centred coordinates for slant ranges and lines of sight, a local tangent
// frame for elevation angles.
#include "world/geo.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ehsi::world {

namespace {

constexpr double DegreesToRadians = std::numbers::pi / 180.0;

// The foot of the perpendicular is found to a tenth of a millimetre; a few steps reach it at any
// distance a radio reaches.
constexpr double FootTolerance_m = 1e-4;
constexpr int MostFootSteps = 30;

// The lowest point of a straight line between two points is found by a golden-section search:
// the height above a convex surface is convex along a line, so the search cannot be misled.
constexpr int SightSearchSteps = 40;  // the span shrinks to 4e-9 of the line
constexpr double SightTolerance_m = 0.01;

const GeographicLib::Geodesic& Earth() {
    return GeographicLib::Geodesic::WGS84();
}

using Cartesian = std::array<double, 3>;

Cartesian EarthCentred(Position p, double height_m) {
    Cartesian xyz{};
    GeographicLib::Geocentric::WGS84().Forward(p.lat, p.lon, height_m, xyz[0], xyz[1], xyz[2]);
    return xyz;
}

double HeightAt(const Cartesian& a, const Cartesian& b, double t) {
    double lat = 0.0;
    double lon = 0.0;
    double height = 0.0;
    GeographicLib::Geocentric::WGS84().Reverse(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                                               a[2] + t * (b[2] - a[2]), lat, lon, height);
    return height;
}

}  // namespace

Path Inverse(Position from, Position to) {
    Path path;
    Earth().Inverse(from.lat, from.lon, to.lat, to.lon, path.distance_m, path.azimuth_from,
                    path.azimuth_to);
    path.azimuth_from = Wrap360(path.azimuth_from);
    path.azimuth_to = Wrap360(path.azimuth_to);
    return path;
}

Position Direct(Position from, double azimuth, double distance_m) {
    Position to;
    Earth().Direct(from.lat, from.lon, azimuth, distance_m, to.lat, to.lon);
    return to;
}

// Walks along the line to the point where the geodesic to `point` leaves it at a right angle: each
// step moves by the along-line share of the distance to the point, which on a plane would land on
// the foot at once and on the ellipsoid comes closer by orders of magnitude each time.
LineOffset OffsetFromLine(Position origin, double azimuth, Position point) {
    const GeographicLib::GeodesicLine line = Earth().Line(origin.lat, origin.lon, azimuth);
    LineOffset offset;
    for (int step = 0; step < MostFootSteps; ++step) {
        double lat = 0.0;
        double lon = 0.0;
        double line_azimuth = 0.0;
        line.Position(offset.along_m, lat, lon, line_azimuth);
        double distance = 0.0;
        double towards = 0.0;
        double arrival = 0.0;
        Earth().Inverse(lat, lon, point.lat, point.lon, distance, towards, arrival);
        const double angle = (towards - line_azimuth) * DegreesToRadians;
        offset.left_m = -distance * std::sin(angle);
        offset.azimuth = Wrap360(line_azimuth);
        const double advance = distance * std::cos(angle);
        if (std::fabs(advance) < FootTolerance_m) {
            break;
        }
        offset.along_m += advance;
    }
    return offset;
}

double SlantDistance(Position a, double height_a_m, Position b, double height_b_m) {
    const Cartesian pa = EarthCentred(a, height_a_m);
    const Cartesian pb = EarthCentred(b, height_b_m);
    return std::hypot(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]);
}

// The line is clear while it dips nowhere below the lower of its ends or below the ellipsoid,
// whichever is lower: a station below sea level still sees what rises from it.
bool InSight(Position a, double height_a_m, Position b, double height_b_m) {
    const Cartesian pa = EarthCentred(a, height_a_m);
    const Cartesian pb = EarthCentred(b, height_b_m);
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = 0.0;
    double high = 1.0;
    double left = high - golden * (high - low);
    double right = low + golden * (high - low);
    double left_height = HeightAt(pa, pb, left);
    double right_height = HeightAt(pa, pb, right);
    for (int step = 0; step < SightSearchSteps; ++step) {
        if (left_height < right_height) {
            high = right;
            right = left;
            right_height = left_height;
            left = high - golden * (high - low);
            left_height = HeightAt(pa, pb, left);
        } else {
            low = left;
            left = right;
            left_height = right_height;
            right = low + golden * (high - low);
            right_height = HeightAt(pa, pb, right);
        }
    }
    const double lowest = std::min(left_height, right_height);
    const double floor = std::min({0.0, height_a_m, height_b_m});
    return lowest >= floor - SightTolerance_m;
}

LocalView ViewFrom(Position origin, double origin_height_m, Position point, double height_m) {
    const GeographicLib::LocalCartesian frame(origin.lat, origin.lon, origin_height_m);
    double east = 0.0;
    double north = 0.0;
    double up = 0.0;
    frame.Forward(point.lat, point.lon, height_m, east, north, up);
    LocalView view;
    view.horizontal_m = std::hypot(east, north);
    view.up_m = up;
    view.elevation_deg = std::atan2(up, view.horizontal_m) / DegreesToRadians;
    return view;
}

double Wrap360(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    if (wrapped >= 360.0) {
        wrapped -= 360.0;
    }
    return wrapped + 0.0;  // no negative zero
}

double Wrap180(double degrees) {
    return Wrap360(degrees + 180.0) - 180.0;
}

}  // namespace ehsi::world
