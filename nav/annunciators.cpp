// Source annunciator, TO/FROM triangle and failure cross.
#include "state/services.h"
#include "state/sources.h"
#include "state/state.h"
#include "nav/nav.h"

namespace ehsi {

namespace {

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

// 0 none, 1 TO, 2 FROM: minus one gives no picture, TO and FROM. The triangle has two pictures,
// so any other value the host may give shows none rather than a picture past the last.
double ToFromPicture(HostVariable& to_from) {
    const uint32_t state = LookupVariable(to_from).value.integer;
    return state == 1 || state == 2 ? static_cast<int32_t>(state - 1) : -1;
}

}  // namespace

// GPS has no receiver code: its label alone.
double EHSI_HOSTCALL SourceAnnunciatorIcon(ElementHeader*) {
    const CdiSourceRow* source = SelectedCdiSource();
    if (!source) {
        return -1;
    }
    if (!source->code) {
        return source->annunciator_picture;
    }
    return ReceiverLabel(*source->glide_active, *source->code, source->annunciator_picture);
}

double EHSI_HOSTCALL ToFromIcon(ElementHeader*) {
    const CdiSourceRow* source = SelectedCdiSource();
    return source && source->to_from ? ToFromPicture(*source->to_from) : -1;
}

// Follows the identifier readout's last rebuild.
double EHSI_HOSTCALL FailureCrossIcon(ElementHeader*) {
    return NoSignalFlag != 0 ? 0 : -1;
}

}  // namespace ehsi
