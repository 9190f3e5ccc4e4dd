// The geometry of the navigation world on the WGS-84 ellipsoid, every answer from GeographicLib:
// distances and azimuths along geodesics, offsets from a course line, slant ranges, lines of
// sight and elevation angles. Angles are true degrees here; the world turns them magnetic.
#pragma once

namespace ehsi::world {

inline constexpr double MetresPerNauticalMile = 1852.0;
inline constexpr double MetresPerFoot = 0.3048;
inline constexpr double MetresPerSecondPerKnot = MetresPerNauticalMile / 3600.0;

// A point on the ellipsoid: latitude and longitude in degrees, north and east positive.
struct Position {
    double lat = 0.0;
    double lon = 0.0;
};

// The geodesic from one point to another: its length and its azimuth where it leaves the first
// point and where it arrives at the second (true degrees, clockwise from north, in [0, 360)).
struct Path {
    double distance_m = 0.0;
    double azimuth_from = 0.0;
    double azimuth_to = 0.0;
};

Path Inverse(Position from, Position to);

// The point reached along the geodesic that leaves `from` on an azimuth, after a distance.
Position Direct(Position from, double azimuth, double distance_m);

// Where a point lies against a course line: the geodesic that leaves `origin` on `azimuth`.
struct LineOffset {
    double along_m = 0.0;  // from the origin to the foot of the perpendicular, negative behind
    double left_m = 0.0;   // positive when the point lies left of the line, looking along it
    double azimuth = 0.0;  // the line's own azimuth at the foot, true degrees in [0, 360)
};

LineOffset OffsetFromLine(Position origin, double azimuth, Position point);

// The straight-line distance between two points at heights above the ellipsoid.
double SlantDistance(Position a, double height_a_m, Position b, double height_b_m);

// Whether the straight line between the two points stays clear of the ellipsoid: geometric line
// of sight over a smooth earth, without refraction.
bool InSight(Position a, double height_a_m, Position b, double height_b_m);

// A point seen from an origin, in the origin's local horizontal frame.
struct LocalView {
    double horizontal_m = 0.0;   // distance in the origin's horizontal plane
    double up_m = 0.0;           // height above that plane
    double elevation_deg = 0.0;  // angle above that plane
};

LocalView ViewFrom(Position origin, double origin_height_m, Position point, double height_m);

// Angles brought into [0, 360) and [-180, 180).
double Wrap360(double degrees);
double Wrap180(double degrees);

}  // namespace ehsi::world
