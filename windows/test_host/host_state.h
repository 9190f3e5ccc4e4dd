// The states of the simulator's process the test host calls the module in: the x87 control word
// Direct3D or another module leaves, MXCSR, exception flags left set, a misaligned stack, a comma
// locale in the shared C library, the module's preferred base already taken. Every call into the
// module goes through the probe in the current state, and the state after the call is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ehsi::winhost {

// What the probe loads before a call and reads back after it (stdcall_probe.S reads it by these
// offsets).
struct ProbeState {
    uint16_t control;        // 0: x87 control word for the call
    uint16_t flags;          // 2: x87 exception flags set before the call
    uint32_t mxcsr;          // 4: MXCSR for the call, flags clear
    uint32_t misalign;       // 8: bytes the stack is below 16-byte alignment at the call
    uint16_t control_after;  // 12
    uint16_t status_after;   // 14
    uint32_t mxcsr_after;    // 16
};
static_assert(sizeof(ProbeState) == 20);
static_assert(offsetof(ProbeState, control) == 0);
static_assert(offsetof(ProbeState, flags) == 2);
static_assert(offsetof(ProbeState, mxcsr) == 4);
static_assert(offsetof(ProbeState, misalign) == 8);
static_assert(offsetof(ProbeState, control_after) == 12);
static_assert(offsetof(ProbeState, status_after) == 14);
static_assert(offsetof(ProbeState, mxcsr_after) == 16);

// One cell of the matrix; what a row leaves out is Direct3D's default state.
struct HostState {
    const char* name = "";
    uint16_t control = 0x007F;  // x87: single precision, to nearest, every exception masked
    uint16_t flags = 0;         // x87 exception flags set before each call
    uint32_t mxcsr = 0x1F80;    // to nearest, every exception masked
    uint32_t misalign = 0;
    const char* locale = nullptr;  // set in the C library for the whole cell; null leaves "C"
    bool reserve_base = false;     // the module's preferred base is taken before every load
};

// Direct3D's default: single precision, to nearest, every exception masked. The plain checks run
// in it.
extern const HostState Direct3DState;

inline constexpr size_t HostStateCount = 20;
extern const HostState HostStates[HostStateCount];

// The state calls are made in from now on.
const HostState& CurrentState();
void UseState(const HostState& state);

// Sets the cell's locale in the C library every module of the process shares, or "C" again. False
// and a reason when the locale is not there or does not write a comma.
bool ApplyLocale(const HostState& state, std::string* error);

}  // namespace ehsi::winhost
