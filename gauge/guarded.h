// The entry every element callback and mouse handler is reached through: the call computes in the
// module's floating-point state (double precision, to nearest, nothing trapping) whatever the host
// left, and the host gets its own state back, flags the call raised cleared.
#pragma once

#include <cstdint>

#include "float_state.h"
#include "panel/elements.h"
#include "panel/mouse.h"

namespace ehsi {

template <ValueCallback Callback>
double EHSI_HOSTCALL Guarded(ElementHeader* element) {
    const FloatState host = EnterModuleState();
    const double value = Callback(element);
    LeaveModuleState(host);
    return value;
}

template <MouseHandler Handler>
uint32_t EHSI_HOSTCALL Guarded(const MousePoint* point, uint32_t flags) {
    const FloatState host = EnterModuleState();
    const uint32_t result = Handler(point, flags);
    LeaveModuleState(host);
    return result;
}

}  // namespace ehsi
