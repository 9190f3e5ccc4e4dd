// Deviation bar offset, localizer and glideslope pointers, glideslope scale.
#include "panel/convert.h"
#include "state/sources.h"
#include "state/state.h"
#include "state/services.h"
#include "nav/nav.h"

namespace ehsi {

namespace {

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
    const CdiSourceRow* source = SelectedCdiSource();
    if (!source) {
        return 0.0;
    }
    return source->deviation ? LookupVariable(*source->deviation).value.number : GpsDeviation();
}

// Returns the negated deviation: with the stored scale of -0.5 the pointer moves +0.5 pixel per
// unit of deviation. Only a receiver with a station code shows it.
double EHSI_HOSTCALL LocalizerPointerOffset(ElementHeader* element) {
    const CdiSourceRow* source = SelectedCdiSource();
    if (!source || !source->code) {
        SetHidden(element, true);
        return 0.0;
    }
    return CodedPointer(element, *source->code, LocalizerBit, *source->deviation, Sense::Negated);
}

double EHSI_HOSTCALL GlideslopePointerOffset(ElementHeader* element) {
    const CdiSourceRow* source = SelectedCdiSource();
    if (!source || !source->code) {
        SetHidden(element, true);
        return 0.0;
    }
    return CodedPointer(element, *source->code, GlideslopeBit, *source->glide_deviation,
                        Sense::AsGiven);
}

// Plain (0), crossed out (1) or hidden (-1). The glideslope flag it leaves for the selected
// receiver is what the source annunciator reads later in the same pass. The two receivers differ
// for flag values between 0.0 and 1.0: NAV1 returns 1 minus the flag, NAV2 returns 1. A flag
// outside 0 to 1 (NaN too) is no valid signal for either: crossed out, where 1 minus it would name
// a picture the scale does not have.
double EHSI_HOSTCALL GlideslopeScaleIcon(ElementHeader*) {
    const CdiSourceRow* source = SelectedCdiSource();
    if (!source || !source->code) {
        return -1.0;
    }
    const bool glideslope = HasCodeBit(*source->code, GlideslopeBit);
    const double flag = LookupVariable(*source->glide_flag).value.number;
    *source->glide_active = glideslope ? 1 : 0;
    if (!glideslope) {
        return -1.0;
    }
    switch (source->glide_scale) {
        case GlideScaleRule::OneMinusFlag:
            return flag >= 0.0 && flag <= 1.0 ? 1.0 - flag : 1.0;
        case GlideScaleRule::PlainAtOne:
            return flag == 1.0 ? 0.0 : 1.0;
    }
    return -1.0;
}

}  // namespace ehsi
