// A flight to show the gauge with when nothing else is given: an ILS on NAV1, a VOR on NAV2, an
// NDB and a GPS waypoint, so that every pointer and readout has something to show.
#pragma once

#include <string>

#include "host/variable_store.h"

namespace ehsi::host {

// Variables by catalogue name, with their values as VariableStore::SetByName takes them.
struct FlightValue {
    const char* variable;
    const char* value;
};
// clang-format off
inline constexpr FlightValue SampleFlight[] = {
    {.variable = "Heading", .value = "47"},
    {.variable = "HeadingBug", .value = "60"},
    {.variable = "Nav1Course", .value = "52"},
    {.variable = "Nav1Deviation", .value = "18"},
    {.variable = "Nav1GlideDeviation", .value = "-12"},
    {.variable = "Nav1GlideFlag", .value = "1"},
    {.variable = "Nav1Signal", .value = "1"},
    {.variable = "Nav1Code", .value = "0xC0"},
    {.variable = "Nav1ToFrom", .value = "1"},
    {.variable = "Nav1Ident", .value = "IKVA"},
    {.variable = "Nav1RelBearing", .value = "4"},
    {.variable = "Nav1DmeDistance", .value = "7.4"},
    {.variable = "Nav2Course", .value = "300"},
    {.variable = "Nav2Signal", .value = "1"},
    {.variable = "Nav2ToFrom", .value = "1"},
    {.variable = "Nav2Ident", .value = "SPR"},
    {.variable = "Nav2RelBearing", .value = "325"},
    {.variable = "Nav2DmeDistance", .value = "21.7"},
    {.variable = "AdfSignal", .value = "1"},
    {.variable = "AdfRelBearing", .value = "62"},
    {.variable = "GpsGroundSpeed", .value = "61.7"},
    {.variable = "GpsWaypointIdent", .value = "KEMBO"},
    {.variable = "GpsWaypointDistance", .value = "25000"},
    {.variable = "GpsWaypointBearingDeg", .value = "70"},
    {.variable = "GpsWaypointBearing", .value = "1.22173"},
    {.variable = "GpsCrossTrack", .value = "400"},
};
// clang-format on

// Sets every variable of the sample flight.
inline void SetUpSampleFlight(VariableStore& variables) {
    for (const FlightValue& value : SampleFlight) {
        std::string ignored;
        variables.SetByName(value.variable, value.value, &ignored);
    }
}

}  // namespace ehsi::host
