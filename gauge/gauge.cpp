// The exported linkage records, the gauge header and the seven gauge routines.
#include "panel/linkage.h"

#include "gauge/gauge.h"
#include "state/services.h"

namespace ehsi {

constexpr char GaugeName[] = "ehsi";

// The header's element list: the background alone, the root of the element chain.
constexpr ElementHeader* const EhsiElementList[] = {&Background.header, nullptr};

// The one gauge of the module. The host may keep its own bookkeeping in the fields left zero; the
// module never writes the header.
constinit GaugeHeader EhsiGauge = {
    .header_version = HeaderVersion,
    .name = GaugeName,
    .elements = EhsiElementList,
    .query = GaugeQuery,
    .install = GaugeInstall,
    .initialize = GaugeInitialize,
    .update = GaugeUpdate,
    .generate = GaugeGenerate,
    .draw = GaugeDraw,
    .kill = GaugeKill,
    .reserved40 = 0,
    .design_size = design::DesignSize,
    .mouse_list = MouseList,
    .service_callback = GaugeServiceCallback,
};

}  // namespace ehsi

// Read by the host, never written by it; the gauge list is live data that every routine reads.
constinit ehsi::ModuleLinkage Linkage = {
    .module_id = ehsi::ModuleId,
    .startup = ehsi::ModuleStartup,
    .shutdown = ehsi::ModuleShutdown,
    .flags = 0,
    .priority = 0,
    .module_version = ehsi::ModuleVersion,
    .gauges = {&ehsi::EhsiGauge, nullptr},
};

namespace ehsi {
namespace {

// The root element as the host would find it: the first entry of the element list of the first
// gauge that Linkage lists, read afresh at every call.
ElementHeader* RootElement() {
    return Linkage.gauges[0]->elements[0];
}

}  // namespace

void EHSI_HOSTCALL GaugeQuery() {
    HostService<StandardService>(ServiceOffset::StandardQuery)(RootElement());
}

void EHSI_HOSTCALL GaugeInstall(uint32_t value) {
    HostService<StandardServiceWithArg>(ServiceOffset::StandardInstall)(RootElement(), value);
}

void EHSI_HOSTCALL GaugeInitialize() {
    HostService<StandardService>(ServiceOffset::StandardInitialize)(RootElement());
}

void EHSI_HOSTCALL GaugeUpdate() {
    HostService<StandardService>(ServiceOffset::StandardUpdate)(RootElement());
}

void EHSI_HOSTCALL GaugeGenerate(uint32_t value) {
    HostService<StandardServiceWithArg>(ServiceOffset::StandardGenerate)(RootElement(), value);
}

void EHSI_HOSTCALL GaugeDraw() {
    HostService<StandardService>(ServiceOffset::StandardDraw)(RootElement());
}

void EHSI_HOSTCALL GaugeKill() {
    HostService<StandardService>(ServiceOffset::StandardKill)(RootElement());
}

// The host may call these at points of its own choosing; the gauge has nothing to do in them.
void EHSI_HOSTCALL GaugeServiceCallback(uint32_t, uint32_t, uint32_t) {}
void EHSI_HOSTCALL ModuleStartup() {}
void EHSI_HOSTCALL ModuleShutdown() {}

}  // namespace ehsi
