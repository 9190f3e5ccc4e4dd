// The two bearing pointers, painted pointing right (-90 is up); called by the host every pass.
#include "panel/services.h"
#include "state/state.h"
#include "nav/nav.h"

namespace ehsi {

// NAV2 relative bearing or the GPS waypoint. The waypoint bearing is absolute, so the pointer makes
// it relative itself and carries the half degree of every heading difference.
double EHSI_HOSTCALL BearingPointer1Angle(ElementHeader* element) {
    element->flags &= ~HiddenBit;
    if (BearingSource == 3) {
        const double bearing = LookupVariable(GpsWaypointBearingDegVar).value.number;
        return bearing - (HeadingVar.value.number + 89.5);
    }
    if (BearingSource == 2) {
        return LookupVariable(Nav2RelBearingVar).value.number - 90.0;
    }
    return 0.0;
}

// Always the ADF.
double EHSI_HOSTCALL BearingPointer2Angle(ElementHeader* element) {
    element->flags &= ~HiddenBit;
    return LookupVariable(AdfRelBearingVar).value.number - 90.0;
}

}  // namespace ehsi
