// The standalone variable records, one per token; only the token is the module's.
#include "state/state.h"

namespace ehsi {

// Only the token is the module's; the host writes the other fields when the record is looked up.
constinit HostVariable AdfSignalVar = {.token = Token::AdfSignal};
// constinit makes the compiler reject any of these definitions that would need code at load, so
// each record holds its token in the image's data before the host first calls in; the designated
// initializer leaves every other member at its default or zero.
constinit HostVariable AdfRelBearingVar = {.token = Token::AdfRelBearing};
constinit HostVariable Nav1DeviationVar = {.token = Token::Nav1Deviation};
constinit HostVariable Nav1GlideDeviationVar = {.token = Token::Nav1GlideDeviation};
constinit HostVariable Nav1ToFromVar = {.token = Token::Nav1ToFrom};
constinit HostVariable Nav1GlideFlagVar = {.token = Token::Nav1GlideFlag};
constinit HostVariable Nav1CourseVar = {.token = Token::Nav1Course};
constinit HostVariable Nav1CodeVar = {.token = Token::Nav1Code};
constinit HostVariable Nav1SignalVar = {.token = Token::Nav1Signal};
constinit HostVariable Nav2DeviationVar = {.token = Token::Nav2Deviation};
constinit HostVariable Nav2ToFromVar = {.token = Token::Nav2ToFrom};
constinit HostVariable Nav2GlideFlagVar = {.token = Token::Nav2GlideFlag};
constinit HostVariable Nav2CourseVar = {.token = Token::Nav2Course};
constinit HostVariable Nav2CodeVar = {.token = Token::Nav2Code};
constinit HostVariable Nav2SignalVar = {.token = Token::Nav2Signal};
constinit HostVariable Nav2RelBearingVar = {.token = Token::Nav2RelBearing};
// Each token is named by exactly one record here, so every callback and mouse action that uses a
// token reads the one record the host last wrote for it.
constinit HostVariable HeadingVar = {.token = Token::Heading};
constinit HostVariable Nav1RelBearingVar = {.token = Token::Nav1RelBearing};
constinit HostVariable GpsGroundSpeedVar = {.token = Token::GpsGroundSpeed};
constinit HostVariable GpsWaypointDistanceVar = {.token = Token::GpsWaypointDistance};
constinit HostVariable GpsWaypointBearingVar = {.token = Token::GpsWaypointBearing};
constinit HostVariable GpsCrossTrackVar = {.token = Token::GpsCrossTrack};
constinit HostVariable GpsWaypointIdentVar = {.token = Token::GpsWaypointIdent};
constinit HostVariable GpsWaypointBearingDegVar = {.token = Token::GpsWaypointBearingDeg};
// Each record needs both a definition here and an extern in state/state.h; a name declared there
// but not defined here fails to link wherever it is used.
constinit HostVariable Nav2GlideDeviationVar = {.token = Token::Nav2GlideDeviation};

}  // namespace ehsi
