// The station readouts: the deviation source's identifier and bearing, and the label and bearing of each bearing pointer.
#include "panel/convert.h"
#include "state/sources.h"
#include "state/state.h"
#include "state/services.h"
#include "readouts/paced.h"

namespace ehsi::readouts {

namespace {

// The bearing to a station in whole degrees plus one, from its relative bearing and the heading the
// compass card fetched earlier in this pass. 360 stays 360; from 361 on, one turn comes off.
int32_t StationBearing(HostVariable& relative) {
    const double degrees = (LookupVariable(relative).value.number + HeadingVar.value.number) + 1.0;
    uint32_t bearing = static_cast<uint32_t>(TruncateToInt32(degrees));
    if (bearing > 360) {
        bearing -= 360;
    }
    return static_cast<int32_t>(bearing);
}

// The GPS waypoint's bearing, given in radians. Here 360 itself comes back to 0.
int32_t GpsBearing() {
    const double degrees =
        LookupVariable(GpsWaypointBearingVar).value.number * RadiansToDegrees + 1.0;
    uint32_t bearing = static_cast<uint32_t>(TruncateToInt32(degrees));
    if (bearing >= 360) {
        bearing -= 360;
    }
    return static_cast<int32_t>(bearing);
}

// The failure cross, later in this pass, shows what this leaves in NoSignalFlag.
void NavIdent(StringElement& element, HostVariable& signal, HostVariable& relative,
              const char* ident) {
    if (Received(signal)) {
        WriteIdentBearing(element, ident, StationBearing(relative));
        NoSignalFlag = 0;
    } else {
        WriteText(element, "     ---");
        NoSignalFlag = 1;
    }
}

// GPS has no reception test: the bearing first, then the identifier, whatever the host gives.
void BuildCdiIdent(StringElement& element) {
    const CdiSourceRow* source = SelectedCdiSource();
    if (!source) {
        return;
    }
    if (source->signal) {
        NavIdent(element, *source->signal, *source->relative_bearing,
                 OwnVariable(element, source->own_slot).value.text);
        return;
    }
    const int32_t bearing = GpsBearing();
    WriteIdentBearing(element, LookupVariable(GpsWaypointIdentVar).value.text, bearing);
    NoSignalFlag = 0;
}

void StationDegrees(StringElement& element, HostVariable& signal, HostVariable& relative) {
    if (Received(signal)) {
        WriteDegrees(element, StationBearing(relative));
    } else {
        WriteText(element, "---");
    }
}

void BuildBearing1(StringElement& element) {
    const BearingSourceRow* source = SelectedBearingSource();
    if (!source) {
        return;
    }
    if (source->signal) {
        StationDegrees(element, *source->signal, *source->relative_bearing);
    } else {
        WriteDegrees(element, GpsBearing());
    }
}

void BuildBearing2(StringElement& element) {
    StationDegrees(element, AdfSignalVar, AdfRelBearingVar);
}

void BuildBearing1Label(StringElement& element) {
    if (const BearingSourceRow* source = SelectedBearingSource()) {
        WriteText(element, source->label);
    }
}

void BuildBearing2Label(StringElement& element) {
    WriteText(element, "ADF ");
}

}  // namespace

double EHSI_HOSTCALL CdiIdentReadout(ElementHeader* element) {
    return Paced(Readout::CdiIdentReadout, element, BuildCdiIdent);
}

double EHSI_HOSTCALL Bearing1Readout(ElementHeader* element) {
    return Paced(Readout::Bearing1Readout, element, BuildBearing1);
}

double EHSI_HOSTCALL Bearing2Readout(ElementHeader* element) {
    return Paced(Readout::Bearing2Readout, element, BuildBearing2);
}

double EHSI_HOSTCALL Bearing1Label(ElementHeader* element) {
    return Paced(Readout::Bearing1Label, element, BuildBearing1Label);
}

double EHSI_HOSTCALL Bearing2Label(ElementHeader* element) {
    return Paced(Readout::Bearing2Label, element, BuildBearing2Label);
}

}  // namespace ehsi::readouts
