// Deviation bar offset, localizer and glideslope pointers, glideslope scale; called every pass.
#include "panel/convert.h"
#include "state/state.h"
#include "panel/services.h"
#include "nav/nav.h"

namespace ehsi {

namespace {

constexpr uint32_t LocalizerBit = 0x80;
constexpr uint32_t GlideslopeBit = 0x40;

bool HasCodeBit(HostVariable& code, uint32_t bit) {
    return (LookupVariable(code).value.integer & bit) != 0;
}

void SetHidden(ElementHeader* element, bool hidden) {
    if (hidden) {
        element->flags |= HiddenBit;
    } else {
        element->flags &= ~HiddenBit;
    }
}

// Cross-track metres as deviation units: full scale 127 at 5 nautical miles either side.
double GpsDeviation() {
    double miles =
        (LookupVariable(GpsCrossTrackVar).value.number * GpsDeviationScale) * MetresToNauticalMiles;
    if (miles < -5.0) {
        miles = -5.0;
    } else if (miles > 5.0) {
        miles = 5.0;
    }
    return TruncateToInt32(miles * 25.4);
}

enum class Sense : uint8_t { AsGiven, Negated };

// Shows a pointer while the station code carries its bit. The code and then the deviation are both
// looked up before the test, shown or not, and the hidden bit is written on every evaluation. A
// hidden pointer returns 0.0.
double CodedPointer(ElementHeader* element, HostVariable& code, uint32_t bit,
                    HostVariable& deviation, Sense sense) {
    const bool shown = HasCodeBit(code, bit);
    const double value = LookupVariable(deviation).value.number;
    SetHidden(element, !shown);
    if (!shown) {
        return 0.0;
    }
    return sense == Sense::Negated ? -value : value;
}

}  // namespace

double EHSI_HOSTCALL DeviationBarOffset(ElementHeader*) {
    switch (CdiSource) {
        case 1:
            return LookupVariable(Nav1DeviationVar).value.number;
        case 2:
            return LookupVariable(Nav2DeviationVar).value.number;
        case 3:
            return GpsDeviation();
        default:
            return 0.0;
    }
}

// Returns the negated deviation: with the stored scale of -0.5 the pointer moves +0.5 pixel per
// unit of deviation.
double EHSI_HOSTCALL LocalizerPointerOffset(ElementHeader* element) {
    switch (CdiSource) {
        case 1:
            return CodedPointer(element, Nav1CodeVar, LocalizerBit, Nav1DeviationVar,
                                Sense::Negated);
        case 2:
            return CodedPointer(element, Nav2CodeVar, LocalizerBit, Nav2DeviationVar,
                                Sense::Negated);
        default:
            SetHidden(element, true);
            return 0.0;
    }
}

double EHSI_HOSTCALL GlideslopePointerOffset(ElementHeader* element) {
    switch (CdiSource) {
        case 1:
            return CodedPointer(element, Nav1CodeVar, GlideslopeBit, Nav1GlideDeviationVar,
                                Sense::AsGiven);
        case 2:
            return CodedPointer(element, Nav2CodeVar, GlideslopeBit, Nav2GlideDeviationVar,
                                Sense::AsGiven);
        default:
            SetHidden(element, true);
            return 0.0;
    }
}

// Plain (0), crossed out (1) or hidden (-1). The glideslope flag it leaves for the selected
// receiver is what the source annunciator reads later in the same pass. The two receivers differ
// for flag values other than 0.0 and 1.0: NAV1 returns 1 minus the flag, NAV2 returns 1.
double EHSI_HOSTCALL GlideslopeScaleIcon(ElementHeader*) {
    switch (CdiSource) {
        case 1: {
            const bool glideslope = HasCodeBit(Nav1CodeVar, GlideslopeBit);
            const double flag = LookupVariable(Nav1GlideFlagVar).value.number;
            Nav1GlideActive = glideslope ? 1 : 0;
            return glideslope ? 1.0 - flag : -1.0;
        }
        case 2: {
            const bool glideslope = HasCodeBit(Nav2CodeVar, GlideslopeBit);
            const double flag = LookupVariable(Nav2GlideFlagVar).value.number;
            Nav2GlideActive = glideslope ? 1 : 0;
            if (!glideslope) {
                return -1.0;
            }
            return flag == 1.0 ? 0.0 : 1.0;
        }
        default:
            return -1.0;
    }
}

}  // namespace ehsi
