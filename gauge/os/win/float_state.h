// The x87 state the module computes in on the 32-bit Windows build, and the host's put back after.
// The module holds no SSE instruction, so the host's MXCSR cannot reach it and is never touched
// (stmxcsr itself would fault on the oldest processors the simulator runs on).
#pragma once

#include <cstdint>

namespace ehsi {

// Direct3D leaves the x87 unit at 24-bit precision, and a host may leave any rounding or unmasked
// exceptions: the module's doubles need 53 bits, rounding to nearest and no trap.
inline constexpr uint16_t ModuleControl = 0x027F;  // 53-bit precision, to nearest, all masked
inline constexpr uint16_t ExceptionFlags = 0x003F;
// The status bits the host's flags live in: the six flags, stack fault, summary and busy.
inline constexpr uint16_t HostStatusBits = 0x80FF;

struct FloatState {
    uint16_t control;
    uint16_t status;
};

// The 28-byte environment fnstenv writes in 32-bit protected mode.
struct X87Environment {
    uint32_t control;
    uint32_t status;
    uint32_t rest[5];
};

inline FloatState EnterModuleState() {
    FloatState host;
    __asm__ volatile("fnstcw %0\n\tfnstsw %1\n\tfldcw %2"
                     : "=m"(host.control), "=m"(host.status)
                     : "m"(ModuleControl)
                     : "memory");
    return host;
}

// Puts the host's exception flags back over those a call raised: the status word can only be
// written whole, through the environment.
inline void RestoreHostFlags(uint16_t host_status) {
    X87Environment environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment.status =
        (environment.status & ~uint32_t{HostStatusBits}) | (host_status & HostStatusBits);
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
}

// Flags the call raised are cleared; the host's own stay. Nearly every call raises "inexact", so
// the common cases are cheap: nothing new, or nothing the host had to keep.
inline void LeaveModuleState(FloatState host) {
    uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    if ((status & ExceptionFlags & ~host.status) != 0) {
        if ((host.status & ExceptionFlags) == 0) {
            __asm__ volatile("fnclex" : : : "memory");
        } else {
            RestoreHostFlags(host.status);
        }
    }
    __asm__ volatile("fldcw %0" : : "m"(host.control) : "memory");
}

}  // namespace ehsi
