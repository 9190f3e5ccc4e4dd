// The SSE state the module computes in on a native x86-64 build, and the host's put back after:
// its doubles are SSE arithmetic there, so MXCSR alone decides their rounding and traps.
#pragma once

#include <cstdint>

namespace ehsi {

#if defined(__x86_64__)

inline constexpr uint32_t ModuleMxcsr = 0x1F80;  // to nearest, all masked, no FTZ or DAZ

struct FloatState {
    uint32_t mxcsr;
};

inline FloatState EnterModuleState() {
    FloatState host;
    __asm__ volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(host.mxcsr) : "m"(ModuleMxcsr) : "memory");
    return host;
}

// Loading the host's word back restores its rounding and masks and its flags exactly: whatever the
// call raised is gone, whatever the host had is kept.
inline void LeaveModuleState(FloatState host) {
    __asm__ volatile("ldmxcsr %0" : : "m"(host.mxcsr) : "memory");
}

#else

// Other processors: the platform's default state is the module's; nothing to guard.
struct FloatState {};
inline FloatState EnterModuleState() {
    return {};
}
inline void LeaveModuleState(FloatState) {}

#endif

}  // namespace ehsi
