// Source annunciator, TO/FROM triangle and failure cross; called by the host once per update pass.
#include "panel/services.h"
#include "state/state.h"
#include "nav/nav.h"

namespace ehsi {

namespace {

constexpr uint32_t LocalizerBit = 0x80;

// ILS before LOC before VOR: the glideslope flag was written by the glideslope scale in this pass.
double ReceiverLabel(uint32_t glide_active, HostVariable& code, double first_picture) {
    if (glide_active == 1) {
        return first_picture + 2;
    }
    if (LookupVariable(code).value.integer & LocalizerBit) {
        return first_picture + 1;
    }
    return first_picture;
}

// 0 none, 1 TO, 2 FROM: minus one gives no picture, TO and FROM.
double ToFromPicture(HostVariable& to_from) {
    const uint32_t state = LookupVariable(to_from).value.integer;
    return static_cast<int32_t>(state - 1);
}

}  // namespace

double EHSI_HOSTCALL SourceAnnunciatorIcon(ElementHeader*) {
    switch (CdiSource) {
        case 1:
            return ReceiverLabel(Nav1GlideActive, Nav1CodeVar, 0);
        case 2:
            return ReceiverLabel(Nav2GlideActive, Nav2CodeVar, 3);
        case 3:
            return 6;
        default:
            return -1;
    }
}

double EHSI_HOSTCALL ToFromIcon(ElementHeader*) {
    switch (CdiSource) {
        case 1:
            return ToFromPicture(Nav1ToFromVar);
        case 2:
            return ToFromPicture(Nav2ToFromVar);
        default:
            return -1;
    }
}

// Follows the identifier readout's last rebuild.
double EHSI_HOSTCALL FailureCrossIcon(ElementHeader*) {
    return NoSignalFlag != 0 ? 0 : -1;
}

}  // namespace ehsi
