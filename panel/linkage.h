// The records through which the host finds a gauge module and hands over its services: the
// linkage, the import list, the gauge header, the routine shapes and the service table.
#pragma once

#include <cstdint>

#include "os.h"
#include "panel/variables.h"

namespace ehsi {

struct ElementHeader;
struct MouseArea;

// Shapes of the routines the host calls and of the services it offers. On the 32-bit Windows build
// every one of them is stdcall.
using GaugeRoutine = void(EHSI_HOSTCALL*)();
using GaugeRoutineWithArg = void(EHSI_HOSTCALL*)(uint32_t value);
using ServiceCallback = void(EHSI_HOSTCALL*)(uint32_t a, uint32_t b, uint32_t c);
using ModuleRoutine = void(EHSI_HOSTCALL*)();

using StandardService = void(EHSI_HOSTCALL*)(ElementHeader* root);
using StandardServiceWithArg = void(EHSI_HOSTCALL*)(ElementHeader* root, uint32_t value);
using SendKeyEventService = void(EHSI_HOSTCALL*)(uint32_t event_id, uint32_t value);
using LookupVariableService = void(EHSI_HOSTCALL*)(HostVariable* record);

// The byte offsets at which the module finds each service in the host's table.
enum class ServiceOffset : uint32_t {
    StandardQuery = 0x60,
    StandardInstall = 0x64,
    StandardInitialize = 0x68,
    StandardUpdate = 0x6c,
    StandardGenerate = 0x70,
    StandardDraw = 0x74,
    Unused78 = 0x78,  // between draw and kill; never called
    StandardKill = 0x7c,
    SendKeyEvent = 0x90,
    LookupVariable = 0xa0,
};

// The host's service table: 32-bit routine addresses that the module indexes by byte offset. The
// slot is the offset divided by four on every build.
inline constexpr uint32_t PanelServiceSlots = 0xa4 / 4;
struct PanelServiceTable {
    void(EHSI_HOSTCALL* entry[PanelServiceSlots])();
};

constexpr uint32_t ServiceSlot(ServiceOffset offset) {
    return static_cast<uint32_t>(offset) / 4;
}

EHSI_RECORDS_BEGIN

struct ImportEntry {
    uint32_t service_id{};
    PanelServiceTable* table{};
};

// The module's request for host services: one entry for the panel services, then the end pair.
struct ImportList {
    ImportEntry panel{};
    ImportEntry end{};
};

struct GaugeHeader {
    uint32_t header_version{};
    const char* name{};
    ElementHeader* const* elements{};
    GaugeRoutine query{};
    GaugeRoutineWithArg install{};
    GaugeRoutine initialize{};
    GaugeRoutine update{};
    GaugeRoutineWithArg generate{};
    GaugeRoutine draw{};
    GaugeRoutine kill{};
    uint32_t reserved40{};
    uint32_t design_size{};
    uint32_t reserved48[8]{};
    MouseArea* mouse_list{};
    ServiceCallback service_callback{};
    uint32_t
        host_tail[8]{};  // the rest of the host's header layout: zero; the module never touches it
};

// The module linkage record. The gauge list inside it is live: every gauge routine reads the
// header pointer from it afresh.
struct ModuleLinkage {
    uint32_t module_id{};
    ModuleRoutine startup{};
    ModuleRoutine shutdown{};
    uint32_t flags{};
    uint32_t priority{};
    uint32_t module_version{};
    GaugeHeader* gauges[2]{};
};

EHSI_RECORDS_END

// Identifiers and versions the host checks in the records. A module exports its ModuleLinkage as
// "Linkage" and its ImportList as "ImportTable": the host finds both by those names.
inline constexpr uint32_t PanelServicesId = 0x0F;
inline constexpr uint32_t ModuleId = 0x13;
inline constexpr uint32_t ModuleVersion = 0x800;
inline constexpr uint32_t HeaderVersion = 800;

}  // namespace ehsi
