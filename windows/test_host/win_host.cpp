// The Windows test host's loader, panel services and update pass; used by the test host's checks
// and the gauge cases.
#include "windows/test_host/win_host.h"

#include "panel/element_access.h"

#include <array>
#include <cstring>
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

namespace {

// The services are stdcall free functions the module calls without context: they reach the one
// host that holds the module through this pointer.
WinHost* g_active = nullptr;

void EHSI_HOSTCALL StandardQueryService(ElementHeader* root) {
    g_active->OnStandardService(0x60, root, 0);
}
void EHSI_HOSTCALL StandardInstallService(ElementHeader* root, uint32_t value) {
    g_active->OnStandardService(0x64, root, value);
}
void EHSI_HOSTCALL StandardInitializeService(ElementHeader* root) {
    g_active->OnStandardService(0x68, root, 0);
}
void EHSI_HOSTCALL StandardUpdateService(ElementHeader* root) {
    g_active->OnStandardService(0x6c, root, 0);
}
void EHSI_HOSTCALL StandardGenerateService(ElementHeader* root, uint32_t value) {
    g_active->OnStandardService(0x70, root, value);
}
void EHSI_HOSTCALL StandardDrawService(ElementHeader* root) {
    g_active->OnStandardService(0x74, root, 0);
}
void EHSI_HOSTCALL StandardKillService(ElementHeader* root) {
    g_active->OnStandardService(0x7c, root, 0);
}
void EHSI_HOSTCALL SendKeyEventService(uint32_t id, uint32_t value) {
    g_active->OnSendKeyEvent(id, value);
}
void EHSI_HOSTCALL LookupVariableService(HostVariable* record) {
    g_active->OnLookupVariable(record);
}

// Every slot the gauge has no business calling records the call.
template <uint32_t Slot>
void EHSI_HOSTCALL UnexpectedService() {
    g_active->OnUnexpected(Slot * 4);
}

template <uint32_t... Slots>
void FillTraps(PanelServiceTable& table, std::integer_sequence<uint32_t, Slots...>) {
    ((table.entry[Slots] = UnexpectedService<Slots>), ...);
}

template <typename Routine>
void Put(PanelServiceTable& table, ServiceOffset offset, Routine routine) {
    table.entry[ServiceSlot(offset)] = reinterpret_cast<void(EHSI_HOSTCALL*)()>(routine);
}

PanelServiceTable MakeServiceTable() {
    PanelServiceTable table{};
    FillTraps(table, std::make_integer_sequence<uint32_t, PanelServiceSlots>{});
    Put(table, ServiceOffset::StandardQuery, StandardQueryService);
    Put(table, ServiceOffset::StandardInstall, StandardInstallService);
    Put(table, ServiceOffset::StandardInitialize, StandardInitializeService);
    Put(table, ServiceOffset::StandardUpdate, StandardUpdateService);
    Put(table, ServiceOffset::StandardGenerate, StandardGenerateService);
    Put(table, ServiceOffset::StandardDraw, StandardDrawService);
    Put(table, ServiceOffset::StandardKill, StandardKillService);
    Put(table, ServiceOffset::SendKeyEvent, SendKeyEventService);
    Put(table, ServiceOffset::LookupVariable, LookupVariableService);
    return table;
}

}  // namespace

std::unique_ptr<WinHost> WinHost::Load(const std::string& path, std::string* error) {
    if (g_active) {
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
    if (!host->Attach(error)) {
        return nullptr;
    }
    return host;
}

bool WinHost::Attach(std::string* error) {
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(module_, "Linkage"));
    import_table_ = reinterpret_cast<ImportList*>(GetProcAddress(module_, "ImportTable"));
    if (!linkage_ || !import_table_) {
        *error = "the module exports no Linkage or no ImportTable";
        return false;
    }
    GaugeHeader* gauge = linkage_->gauges[0];
    if (!gauge || !gauge->elements || !gauge->elements[0]) {
        *error = "the module lists no gauge with elements";
        return false;
    }
    // Walk the chain once, and hand each string element a text buffer of exactly its maximum
    // characters plus the terminator, as the native host does.
    for (ElementHeader* element = gauge->elements[0]; element && results_.size() < 64;
         element = element->next ? element->next[0] : nullptr) {
        ElementResult result;
        result.element = element;
        results_.push_back(result);
        if (element->kind == ElementKind::String) {
            StringElement& s = AsString(element);
            text_buffers_.push_back(std::make_unique<char[]>(host::TextBufferSize(s)));
            s.text = text_buffers_.back().get();
        }
    }
    services_ = MakeServiceTable();
    g_active = this;
    import_table_->panel.table = &services_;
    Routine(linkage_->startup, {}, "module start-up");
    return true;
}

WinHost::~WinHost() {
    if (linkage_ && g_active == this) {
        Routine(linkage_->shutdown, {}, "module shutdown");
        import_table_->panel.table = nullptr;
    }
    if (g_active == this) {
        g_active = nullptr;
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
    texts_.emplace_back(text ? text : "");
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
    const ElementResult& result = results_.at(static_cast<size_t>(element));
    *value = result.value[axis];
    return result.has_value[axis];
}

bool WinHost::Hidden(Element element) {
    return results_.at(static_cast<size_t>(element)).hidden;
}

std::string WinHost::Text(Element element) {
    ElementHeader* header = results_.at(static_cast<size_t>(element)).element;
    if (header->kind != ElementKind::String) {
        return {};
    }
    const StringElement& s = AsString(header);
    return std::string(s.text, strnlen(s.text, host::TextBufferSize(s)));
}

std::vector<std::string> WinHost::Faults() {
    std::vector<std::string> faults = std::move(faults_);
    faults_.clear();
    return faults;
}

void WinHost::OnStandardService(uint32_t offset, ElementHeader* root, uint32_t value) {
    services_seen_.push_back({offset, root, value});
    if (offset == 0x6c) {
        RunUpdatePass(root);
    }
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

// One pass in chain order: refresh each element's own records, then call its callbacks with a
// pointer to the element.
void WinHost::RunUpdatePass(ElementHeader* root) {
    size_t index = 0;
    for (ElementHeader* element = root; element && index < results_.size();
         element = element->next ? element->next[0] : nullptr, ++index) {
        Evaluate(index);
    }
}

void WinHost::Evaluate(size_t index) {
    ElementResult& result = results_[index];
    ElementHeader* element = result.element;
    for (HostVariable* record : host::OwnVariables(element)) {
        if (record && record->token != Token::None) {
            Fill(*record);
        }
    }
    const std::array<ValueCallback, 3> callbacks = host::Callbacks(element);
    for (size_t axis = 0; axis < callbacks.size(); ++axis) {
        if (!callbacks[axis]) {
            continue;
        }
        int32_t imbalance = 0;
        result.value[axis] =
            CallDouble(reinterpret_cast<const void*>(callbacks[axis]),
                       {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element))}, &imbalance);
        result.has_value[axis] = true;
        if (imbalance != 0) {
            faults_.push_back(cases::Format(
                "%s callback (axis %zu) left the stack %d bytes off",
                index < host::ElementCount ? host::ElementNames[index] : "?", axis, imbalance));
        }
    }
    result.hidden = (element->flags & HiddenBit) != 0;
}

}  // namespace ehsi::winhost
