// The world the bench flies when it is given none: a VOR-DME, a VOR, an ILS with its DME, an NDB
// and two GPS waypoints within forty miles, and an aircraft ten miles out on the ILS's side,
// following its heading bug, so that every pointer, readout and flight mode has something to show.
#pragma once

namespace ehsi::serve {

inline constexpr const char* BenchWorld = R"toml(
[world]
magnetic_variation = 2.0
wind = { from = 250, knots = 12 }

[[world.stations]]
ident = "BRK"
type = "vor-dme"
lat = 48.120
lon = 11.350
elevation = 1800
range = 60

[[world.stations]]
ident = "OTT"
type = "vor"
lat = 48.180
lon = 11.820
elevation = 1700
range = 50

[[world.stations]]
ident = "IKVA"
type = "ils"
lat = 48.350
lon = 11.820
elevation = 1487
course = 263
dme = true

[[world.stations]]
ident = "OBI"
type = "ndb"
lat = 48.260
lon = 11.600
elevation = 1600

[[world.stations]]
ident = "KEMBO"
type = "waypoint"
lat = 48.420
lon = 11.420

[[world.stations]]
ident = "ROKIL"
type = "waypoint"
lat = 48.390
lon = 12.100

[world.aircraft]
lat = 48.420
lon = 12.020
altitude = 4500
heading = 230
speed = 120
command = "bug"

[world.radios]
nav1 = "IKVA"
nav2 = "OTT"
adf = "OBI"
nav1_course = 263
nav2_course = 300
heading_bug = 230
gps = ["KEMBO", "ROKIL"]
)toml";

}  // namespace ehsi::serve
