// The Windows test host: loading the DLL with LoadLibrary, the variables it fills, what it notes of
// the services, and the probe calls that catch a routine leaving the stack unbalanced.
#include "windows/test_host/win_host.h"

#include <utility>

extern "C" double EhsiProbeCallDouble(const void* fn, const uint32_t* args, uint32_t count,
                                      int32_t* imbalance);
extern "C" uint32_t EhsiProbeCallInt(const void* fn, const uint32_t* args, uint32_t count,
                                     int32_t* imbalance);

namespace ehsi::winhost {

double CallDouble(const void* routine, std::vector<uint32_t> args, int32_t* imbalance) {
    return EhsiProbeCallDouble(routine, args.data(), static_cast<uint32_t>(args.size()), imbalance);
}

uint32_t CallInt(const void* routine, std::vector<uint32_t> args, int32_t* imbalance) {
    return EhsiProbeCallInt(routine, args.data(), static_cast<uint32_t>(args.size()), imbalance);
}

std::unique_ptr<WinHost> WinHost::Load(const std::string& path, std::string* error) {
    if (hostcore::Core::Busy()) {
        *error = "another host already holds the module";
        return nullptr;
    }
    std::unique_ptr<WinHost> host(new WinHost());
    host->module_ = LoadLibraryA(path.c_str());
    if (!host->module_) {
        *error =
            cases::Format("LoadLibrary(%s) failed with error %lu", path.c_str(), GetLastError());
        return nullptr;
    }
    host->linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(host->module_, "Linkage"));
    host->import_table_ =
        reinterpret_cast<ImportList*>(GetProcAddress(host->module_, "ImportTable"));
    if (!host->core_.Attach(host->linkage_, host->import_table_, error)) {
        return nullptr;
    }
    host->Routine(host->linkage_->startup, {}, "module start-up");
    return host;
}

WinHost::~WinHost() {
    if (core_.attached()) {
        Routine(linkage_->shutdown, {}, "module shutdown");
        core_.Detach();
    }
    if (module_) {
        FreeLibrary(module_);
    }
}

void WinHost::SetNumber(Token token, double value) {
    variables_[static_cast<uint32_t>(token)].number = value;
}

void WinHost::SetInteger(Token token, uint32_t value) {
    variables_[static_cast<uint32_t>(token)].integer = value;
}

void WinHost::SetText(Token token, const char* text) {
    if (!text) {
        variables_[static_cast<uint32_t>(token)].text = nullptr;
        return;
    }
    texts_.emplace_back(text);
    variables_[static_cast<uint32_t>(token)].text = texts_.back().c_str();
}

void WinHost::Fill(HostVariable& record) const {
    record.value = HostValue{.bytes = {}};
    auto it = variables_.find(static_cast<uint32_t>(record.token));
    const Slot slot = it == variables_.end() ? Slot{} : it->second;
    const CatalogueEntry* entry = FindCatalogueEntry(record.token);
    switch (entry ? entry->kind : VariableKind::Numeric) {
        case VariableKind::Numeric:
            record.value.number = slot.number;
            break;
        case VariableKind::Integer:
        case VariableKind::BitSet:
            record.value.integer = slot.integer;
            break;
        case VariableKind::Text:
            record.value.text = slot.text;
            break;
    }
}

void WinHost::Routine(const void* routine, std::vector<uint32_t> args, const char* name) {
    int32_t imbalance = 0;
    CallInt(routine, std::move(args), &imbalance);
    if (imbalance != 0) {
        faults_.push_back(cases::Format("%s left the stack %d bytes off", name, imbalance));
    }
}

uint32_t WinHost::CallHandler(const MouseArea& area, MousePoint point, uint32_t flags) {
    int32_t imbalance = 0;
    const uint32_t result =
        CallInt(reinterpret_cast<const void*>(area.handler),
                {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&point)), flags}, &imbalance);
    if (imbalance != 0) {
        faults_.push_back(cases::Format("mouse handler left the stack %d bytes off", imbalance));
    }
    if (result != 0) {
        faults_.push_back(cases::Format("mouse handler returned %u, not 0", result));
    }
    return result;
}

bool WinHost::Value(Element element, int axis, double* value) {
    const hostcore::ElementResult& result = core_.result(static_cast<size_t>(element));
    *value = result.value[axis];
    return result.has_value[axis];
}

bool WinHost::Hidden(Element element) {
    return core_.result(static_cast<size_t>(element)).hidden;
}

std::vector<std::string> WinHost::Faults() {
    std::vector<std::string> faults = std::move(faults_);
    faults_.clear();
    return faults;
}

void WinHost::OnStandardService(ServiceOffset offset, ElementHeader* root, uint32_t value) {
    services_seen_.push_back({static_cast<uint32_t>(offset), root, value});
}

void WinHost::OnSendKeyEvent(uint32_t id, uint32_t value) {
    keys_.push_back({id, value});
}

void WinHost::OnLookupVariable(HostVariable* record) {
    ++lookups_;
    Fill(*record);
}

void WinHost::OnUnexpected(uint32_t offset) {
    faults_.push_back(cases::Format("call of service slot 0x%X", offset));
}

double WinHost::CallValue(ValueCallback callback, ElementHeader* element, size_t index,
                          size_t axis) {
    int32_t imbalance = 0;
    const double value =
        CallDouble(reinterpret_cast<const void*>(callback),
                   {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element))}, &imbalance);
    if (imbalance != 0) {
        faults_.push_back(cases::Format(
            "%s callback (axis %zu) left the stack %d bytes off",
            index < host::ElementCount ? host::ElementNames[index] : "?", axis, imbalance));
    }
    return value;
}

}  // namespace ehsi::winhost
