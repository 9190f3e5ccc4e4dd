// The module's two ways to reach simulation state, through the table the host wrote into ImportTable.
#pragma once

#include "panel/linkage.h"
#include "panel/variables.h"

// The module's request for host services, under the plain name the host finds it by; the host
// writes its service table into it before it calls anything in the module.
extern "C" {
EHSI_EXPORT extern ehsi::ImportList ImportTable;
}

namespace ehsi {

// The table is read from ImportTable at every call and never tested: the host writes it before it
// calls anything in the module.
template <typename Service>
inline Service HostService(ServiceOffset offset) {
    return reinterpret_cast<Service>(ImportTable.panel.table->entry[ServiceSlot(offset)]);
}

// Refreshes a record through the host and returns it, so a callback reads the value it just fetched.
inline const HostVariable& LookupVariable(HostVariable& record) {
    HostService<LookupVariableService>(ServiceOffset::LookupVariable)(&record);
    return record;
}

inline void SendKeyEvent(uint32_t event_id, uint32_t value) {
    HostService<SendKeyEventService>(ServiceOffset::SendKeyEvent)(event_id, value);
}

}  // namespace ehsi
