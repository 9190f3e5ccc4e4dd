// The module-wide values that the gauge's parts share: the two source selections, the flags one
// element leaves for a later one in the same pass, and the standalone variable records.
#pragma once

#include <cstdint>

#include "panel/variables.h"

namespace ehsi {

// One copy per loaded module, starting from the image's data: nothing runs at load to set them.
extern uint32_t CdiSource;     // 1 NAV1, 2 NAV2, 3 GPS; written by the NAV button
extern int32_t BearingSource;  // 2 NAV2, 3 GPS; written by the BRG button
extern const double GpsDeviationScale;
extern uint32_t NoSignalFlag;     // written by the identifier readout, read by the failure cross
extern uint32_t Nav1GlideActive;  // written by the glideslope scale, read by the annunciator
extern uint32_t Nav2GlideActive;

// The standalone records: one per token, shared by every callback and mouse action that needs it.
// The module writes only the token; the host writes the value on every lookup.
extern HostVariable AdfSignalVar;
extern HostVariable AdfRelBearingVar;
extern HostVariable Nav1DeviationVar;
extern HostVariable Nav1GlideDeviationVar;
extern HostVariable Nav1ToFromVar;
extern HostVariable Nav1GlideFlagVar;
extern HostVariable Nav1CourseVar;
extern HostVariable Nav1CodeVar;
extern HostVariable Nav1SignalVar;
extern HostVariable Nav2DeviationVar;
extern HostVariable Nav2ToFromVar;
extern HostVariable Nav2GlideFlagVar;
extern HostVariable Nav2CourseVar;
extern HostVariable Nav2CodeVar;
extern HostVariable Nav2SignalVar;
extern HostVariable Nav2RelBearingVar;
extern HostVariable HeadingVar;
extern HostVariable Nav1RelBearingVar;
extern HostVariable GpsGroundSpeedVar;
extern HostVariable GpsWaypointDistanceVar;
extern HostVariable GpsWaypointBearingVar;
extern HostVariable GpsCrossTrackVar;
extern HostVariable GpsWaypointIdentVar;
extern HostVariable GpsWaypointBearingDegVar;
extern HostVariable Nav2GlideDeviationVar;

}  // namespace ehsi
