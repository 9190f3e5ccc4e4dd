// The Windows test host: loading the DLL with LoadLibrary, the variables it fills, what it notes of
// the services, and the probe calls that catch a routine leaving the stack unbalanced.
#include "windows/test_host/win_host.h"

#include <fstream>
#include <utility>

#include "windows/test_host/host_state.h"

// Assembly probes. Each takes the routine, its 32-bit arguments and their count. It loads the
// ProbeState's control, flags, MXCSR and misalignment, writes the stack imbalance, and fills the
// *_after fields.
extern "C" double EhsiProbeCallDouble(const void* fn, const uint32_t* args, uint32_t count,
                                      int32_t* imbalance, ehsi::winhost::ProbeState* state);
extern "C" uint32_t EhsiProbeCallInt(const void* fn, const uint32_t* args, uint32_t count,
                                     int32_t* imbalance, ehsi::winhost::ProbeState* state);

namespace ehsi::winhost {

namespace {

// Bits 0 to 5 of the x87 status word, the six exception flags.
constexpr uint16_t ExceptionFlags = 0x003F;

ProbeState StateFor(const HostState& host) {
    // Only the fields for the call come from the cell. The *_after fields start at zero for the
    // probe to fill.
    return {.control = host.control,
            .flags = host.flags,
            .mxcsr = host.mxcsr,
            .misalign = host.misalign,
            .control_after = 0,
            .status_after = 0,
            .mxcsr_after = 0};
}

// What the call left that the host did not set: the x87 control word, exception flags raised and
// not cleared (or the host's own cleared), MXCSR changed.
std::string LeftBehind(const ProbeState& state) {
    std::string left;
    if (state.control_after != state.control) {
        left += cases::Format(" x87 control word 0x%04X (the host set 0x%04X)", state.control_after,
                              state.control);
    }
    // The whole flag set is compared, so a call that clears the host's own flags is reported too.
    // For example, the flags cell sets 0x12; a routine leaving 0x10 reports "x87 flags 0x10 (the
    // host left 0x12)".
    if ((state.status_after & ExceptionFlags) != state.flags) {
        left += cases::Format(" x87 flags 0x%02X (the host left 0x%02X)",
                              state.status_after & ExceptionFlags, state.flags);
    }
    // MXCSR is compared whole, sticky flag bits 0 to 5 included. The host sets them clear, so a
    // raised SSE precision flag turns 0x1F80 into 0x1FA0 and is reported.
    if (state.mxcsr_after != state.mxcsr) {
        left +=
            cases::Format(" MXCSR 0x%04X (the host set 0x%04X)", state.mxcsr_after, state.mxcsr);
    }
    return left;
}

std::string Checked(const ProbeState& state, int32_t imbalance) {
    std::string left = LeftBehind(state);
    // Any nonzero imbalance is reported with its sign, as given by the probe.
    if (imbalance != 0) {
        left += cases::Format(" the stack %d bytes off", imbalance);
    }
    return left;
}

// The test host's own code runs in its own floating-point state, not the one it plays the
// simulator's process in: every service the module calls is entered through a thunk that saves the
// process state, loads the host's (64-bit, to nearest, masked, flags clear), and puts the process
// state back afterwards, its flags included. Otherwise the host's own copying of a subnormal or a
// NaN would trap, or raise flags, in the cells that unmask exceptions.
struct SavedState {
    uint16_t control;
    uint16_t status;
    uint32_t mxcsr;
};

// 0x037F means every exception masked with bit 6 set, precision bits 0x0300 (64-bit), and rounding
// to nearest. 0x1F80 means every SSE exception masked, to nearest, flags clear.
constexpr uint16_t OwnControl = 0x037F;
constexpr uint32_t OwnMxcsr = 0x1F80;

SavedState EnterOwnState() {
    SavedState saved;
    // The control word, status and MXCSR are stored before fnclex so the process's raised flags
    // are saved. Only then are the flags cleared and the host's control word and MXCSR loaded.
    __asm__ volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2\n\tfnclex\n\tfldcw %3\n\tldmxcsr %4"
                     : "=m"(saved.control), "=m"(saved.status), "=m"(saved.mxcsr)
                     : "m"(OwnControl), "m"(OwnMxcsr)
                     : "memory");
    return saved;
}

void LeaveOwnState(const SavedState& saved) {
    // fnclex runs first, so the process's control word, which may unmask exceptions, is loaded
    // with no flag pending from the host's own code. ldmxcsr puts the saved MXCSR back whole, its
    // flags included.
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1"
                     :
                     : "m"(saved.control), "m"(saved.mxcsr)
                     : "memory");
    // x87 flags cannot be loaded directly. So the environment is stored, the saved flags are ORed
    // into its status word (the second 32-bit entry of the 28-byte image), and the environment is
    // reloaded.
    if ((saved.status & ExceptionFlags) != 0) {
        uint32_t environment[7];
        __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
        environment[1] |= saved.status & ExceptionFlags;
        __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
    }
}

// The host core's services, by slot, behind the thunks; one host holds the module at a time.
PanelServiceTable CoreServices = {};

// One instantiation per slot, so each thunk knows which core entry to forward to without any state
// of its own. The argument is passed on unchanged, between the switch to the host's state and
// back.
template <uint32_t Slot>
void EHSI_HOSTCALL OneArgument(uint32_t a) {
    const SavedState saved = EnterOwnState();
    reinterpret_cast<void(EHSI_HOSTCALL*)(uint32_t)>(CoreServices.entry[Slot])(a);
    LeaveOwnState(saved);
}

template <uint32_t Slot>
void EHSI_HOSTCALL TwoArguments(uint32_t a, uint32_t b) {
    const SavedState saved = EnterOwnState();
    reinterpret_cast<void(EHSI_HOSTCALL*)(uint32_t, uint32_t)>(CoreServices.entry[Slot])(a, b);
    LeaveOwnState(saved);
}

// Puts the thunk in the table entry for the offset, cast to the table's generic function-pointer
// type.
template <ServiceOffset Offset, typename Thunk>
void Wrap(PanelServiceTable& table, Thunk thunk) {
    table.entry[ServiceSlot(Offset)] = reinterpret_cast<void(EHSI_HOSTCALL*)()>(thunk);
}

// Stores the core's table in the one global the thunks read. It returns a copy with these nine
// slots swapped for thunks, while every other slot keeps the core's own entry. A second host would
// redirect the first one's thunks, which is why Load refuses while the core is busy.
PanelServiceTable Thunked(const PanelServiceTable& core) {
    using enum ServiceOffset;
    CoreServices = core;
    PanelServiceTable table = core;
    Wrap<StandardQuery>(table, OneArgument<ServiceSlot(StandardQuery)>);
    Wrap<StandardInstall>(table, TwoArguments<ServiceSlot(StandardInstall)>);
    Wrap<StandardInitialize>(table, OneArgument<ServiceSlot(StandardInitialize)>);
    Wrap<StandardUpdate>(table, OneArgument<ServiceSlot(StandardUpdate)>);
    Wrap<StandardGenerate>(table, TwoArguments<ServiceSlot(StandardGenerate)>);
    Wrap<StandardDraw>(table, OneArgument<ServiceSlot(StandardDraw)>);
    Wrap<StandardKill>(table, OneArgument<ServiceSlot(StandardKill)>);
    Wrap<SendKeyEvent>(table, TwoArguments<ServiceSlot(SendKeyEvent)>);
    Wrap<LookupVariable>(table, OneArgument<ServiceSlot(LookupVariable)>);
    return table;
}

}  // namespace

double CallDouble(const void* routine, std::vector<uint32_t> args, std::string* left) {
    // args is taken by value and its data pointer handed to the probe. With no arguments the count
    // is 0. *left is empty when the call left nothing behind.
    ProbeState state = StateFor(CurrentState());
    int32_t imbalance = 0;
    const double value = EhsiProbeCallDouble(
        routine, args.data(), static_cast<uint32_t>(args.size()), &imbalance, &state);
    *left = Checked(state, imbalance);
    return value;
}

uint32_t CallInt(const void* routine, std::vector<uint32_t> args, std::string* left) {
    ProbeState state = StateFor(CurrentState());
    int32_t imbalance = 0;
    const uint32_t value = EhsiProbeCallInt(routine, args.data(),
                                            static_cast<uint32_t>(args.size()), &imbalance, &state);
    *left = Checked(state, imbalance);
    return value;
}

// The address range the module asks to be loaded at, from its PE headers.
bool PreferredRange(const std::string& path, uintptr_t* base, size_t* size) {
    // Reads the DOS header, follows e_lfanew to the 32-bit NT headers, and checks both signatures.
    // A short read or a wrong signature returns false and leaves *base and *size untouched.
    std::ifstream in(path, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS32 nt{};
    if (!in.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        !in.seekg(dos.e_lfanew) || !in.read(reinterpret_cast<char*>(&nt), sizeof nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE) {
        return false;
    }
    *base = nt.OptionalHeader.ImageBase;
    *size = nt.OptionalHeader.SizeOfImage;
    return true;
}

std::unique_ptr<WinHost> WinHost::Load(const std::string& path, std::string* error) {
    // The thunks share one global service table, so only one host may hold the module.
    if (hostcore::Core::Busy()) {
        *error = "another host already holds the module";
        return nullptr;
    }
    std::unique_ptr<WinHost> host(new WinHost());
    // Another module of the process may already sit where this one would go: the loader must then
    // relocate it.
    uintptr_t preferred = 0;
    // The preferred range is reserved with no access before LoadLibrary, so the loader has to
    // relocate the module. The reservation lives in reserved_ and is released in the destructor.
    if (CurrentState().reserve_base) {
        size_t size = 0;
        if (!PreferredRange(path, &preferred, &size)) {
            *error = cases::Format("%s has no PE headers to read its base from", path.c_str());
            // Each early return destroys the half-built host. Its destructor frees whichever of
            // module_ and reserved_ is set.
            return nullptr;
        }
        host->reserved_ =
            VirtualAlloc(reinterpret_cast<void*>(preferred), size, MEM_RESERVE, PAGE_NOACCESS);
        if (!host->reserved_) {
            *error = cases::Format("cannot reserve the preferred base 0x%08lX: error %lu",
                                   static_cast<unsigned long>(preferred), GetLastError());
            return nullptr;
        }
    }
    host->module_ = LoadLibraryA(path.c_str());
    if (!host->module_) {
        *error =
            cases::Format("LoadLibrary(%s) failed with error %lu", path.c_str(), GetLastError());
        return nullptr;
    }
    // A load at the reserved address means the reservation did not hold, so the cell would not
    // test relocation.
    if (host->reserved_ && reinterpret_cast<uintptr_t>(host->module_) == preferred) {
        *error = "the module was loaded at its reserved preferred base";
        return nullptr;
    }
    // Neither lookup is checked here; Attach receives them and reports failure through *error.
    host->linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(host->module_, "Linkage"));
    host->import_table_ =
        reinterpret_cast<ImportList*>(GetProcAddress(host->module_, "ImportTable"));
    if (!host->core_.Attach(host->linkage_, host->import_table_, error)) {
        return nullptr;
    }
    // The table is kept in the host so it outlives Load. Pointing the module's import table at it
    // sends every service call through the thunks. This can only happen after Attach, which
    // supplies the core's table.
    host->thunked_table_ = Thunked(host->core_.table());
    host->import_table_->panel.table = &host->thunked_table_;
    // Start-up goes through Routine, so anything it leaves behind is recorded as a fault.
    host->Routine(host->linkage_->startup, {}, "module start-up");
    return host;
}

WinHost::~WinHost() {
    // Shutdown runs while the core is still attached. FreeLibrary runs before the reservation is
    // released, so the reserved range is freed only after the module is gone.
    if (core_.attached()) {
        Routine(linkage_->shutdown, {}, "module shutdown");
        core_.Detach();
    }
    if (module_) {
        FreeLibrary(module_);
    }
    if (reserved_) {
        VirtualFree(reserved_, 0, MEM_RELEASE);
    }
}

void WinHost::SetNumber(Token token, double value) {
    // Stored by token whatever the variable's kind; Fill picks the field by the catalogue's kind.
    variables_[static_cast<uint32_t>(token)].number = value;
}

void WinHost::SetInteger(Token token, uint32_t value) {
    variables_[static_cast<uint32_t>(token)].integer = value;
}

void WinHost::SetText(Token token, const char* text) {
    // Null clears the text. Otherwise a copy is kept in texts_, and the variable points at it.
    if (!text) {
        variables_[static_cast<uint32_t>(token)].text = nullptr;
        return;
    }
    texts_.emplace_back(text);
    variables_[static_cast<uint32_t>(token)].text = texts_.back().c_str();
}

void WinHost::Fill(HostVariable& record) const {
    // The value is zeroed first. A token never set reads from Slot{}, and a token missing from the
    // catalogue is treated as Numeric.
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
    std::string left;
    // The routine's return value is ignored. Only state it leaves behind becomes a fault, such as
    // "module start-up left the stack 4 bytes off".
    CallInt(routine, std::move(args), &left);
    if (!left.empty()) {
        faults_.push_back(cases::Format("%s left%s", name, left.c_str()));
    }
}

uint32_t WinHost::CallHandler(const MouseArea& area, MousePoint point, uint32_t flags) {
    std::string left;
    // The point is passed by its address, truncated to 32 bits, so this holds only in a 32-bit
    // process.
    const uint32_t result =
        CallInt(reinterpret_cast<const void*>(area.handler),
                {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&point)), flags}, &left);
    if (!left.empty()) {
        faults_.push_back(cases::Format("mouse handler left%s", left.c_str()));
    }
    // Any nonzero return is recorded, and the result is still passed back to the caller.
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
    // Moves the faults out and clears the member, so each call returns only the faults since the
    // previous call.
    std::vector<std::string> faults = std::move(faults_);
    faults_.clear();
    return faults;
}

void WinHost::OnStandardService(ServiceOffset offset, ElementHeader* root, uint32_t value) {
    // Each standard service call is kept in order, with its offset, root element and value.
    services_seen_.push_back({static_cast<uint32_t>(offset), root, value});
}

void WinHost::OnSendKeyEvent(uint32_t id, uint32_t value) {
    keys_.push_back({id, value});
}

void WinHost::OnLookupVariable(HostVariable* record) {
    // Counts every lookup and answers it from the variables set so far.
    ++lookups_;
    Fill(*record);
}

void WinHost::OnUnexpected(uint32_t offset) {
    // A service slot with no handler is recorded with its offset in hex.
    faults_.push_back(cases::Format("call of service slot 0x%X", offset));
}

double WinHost::CallValue(ValueCallback callback, ElementHeader* element, size_t index,
                          size_t axis) {
    std::string left;
    // The element's address is the single 32-bit argument. In the fault, an index past
    // ElementCount is named "?".
    const double value =
        CallDouble(reinterpret_cast<const void*>(callback),
                   {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element))}, &left);
    if (!left.empty()) {
        faults_.push_back(cases::Format(
            "%s callback (axis %zu) left%s",
            index < design::ElementCount ? design::ElementNames[index] : "?", axis, left.c_str()));
    }
    return value;
}

}  // namespace ehsi::winhost
