// The two bearing pointers, painted pointing right (-90 is up).
#include "state/services.h"
#include "state/sources.h"
#include "state/state.h"
#include "nav/nav.h"

namespace ehsi {

// NAV2 relative bearing or the GPS waypoint. The waypoint bearing is absolute, so the pointer makes
// it relative itself and carries the half degree of every heading difference.
double EHSI_HOSTCALL BearingPointer1Angle(ElementHeader* element) {
    element->flags &= ~HiddenBit;
    const BearingSourceRow* source = SelectedBearingSource();
    if (!source) {
        return 0.0;
    }
    if (!source->relative_bearing) {
        const double bearing = LookupVariable(GpsWaypointBearingDegVar).value.number;
        return bearing - (HeadingVar.value.number + 89.5);
    }
    return LookupVariable(*source->relative_bearing).value.number - 90.0;
}

// Always the ADF.
double EHSI_HOSTCALL BearingPointer2Angle(ElementHeader* element) {
    element->flags &= ~HiddenBit;
    return LookupVariable(AdfRelBearingVar).value.number - 90.0;
}

}  // namespace ehsi
