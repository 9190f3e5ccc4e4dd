// The Windows test host: loads qvd_kx2207a.gau with LoadLibrary and plays the simulator against it
// under Wine. Every routine, callback and mouse handler is called through the stack probe, so a
// routine that breaks the calling convention is caught; the service table, update pass and
// mouse-list walk are the host core's, as in the native host.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostcore/core.h"
#include "panel/elements.h"
#include "panel/linkage.h"
#include "tests/cases/run_case.h"

namespace ehsi::winhost {

using cases::Element;

// A call into the module the way the simulator makes it, through the stack probe in the current
// host state (host_state.h): the routine's result, and in *left what it left wrong (the stack
// not balanced, a floating-point state other than the host's), empty when nothing.
double CallDouble(const void* routine, std::vector<uint32_t> args, std::string* left);
uint32_t CallInt(const void* routine, std::vector<uint32_t> args, std::string* left);

class WinHost final : public hostcore::Receiver {
  public:
    // Loads the module, finds both exports by name, writes the service table into ImportTable and
    // calls the module's start-up. Only one host holds the module at a time. Null and a reason on
    // failure.
    static std::unique_ptr<WinHost> Load(const std::string& path, std::string* error);
    // Calls the module's shutdown and frees it; afterwards the module is no longer mapped, so the
    // next load starts from the image's data.
    ~WinHost() override;

    WinHost(const WinHost&) = delete;
    WinHost& operator=(const WinHost&) = delete;

    HMODULE module() const { return module_; }
    ModuleLinkage& linkage() { return *linkage_; }
    ImportList& import_table() { return *import_table_; }
    GaugeHeader& gauge() { return core_.gauge(); }
    const PanelServiceTable& service_table() const { return core_.table(); }
    size_t element_count() const { return core_.element_count(); }
    ElementHeader* element(size_t index) { return core_.result(index).element; }

    // The shape the case runner drives.
    void SetNumber(Token token, double value);
    void SetInteger(Token token, uint32_t value);
    void SetText(Token token, const char* text);  // null: no text at all, as before any set
    void SetTick(double tick) { SetNumber(Token::TickCount, tick); }
    void Query() { Routine(gauge().query, {}, "query"); }
    void Install(uint32_t value) { Routine(gauge().install, {value}, "install"); }
    void Initialize() { Routine(gauge().initialize, {}, "initialize"); }
    void Update() { Routine(gauge().update, {}, "update"); }
    void Generate(uint32_t value) { Routine(gauge().generate, {value}, "generate"); }
    void Draw() { Routine(gauge().draw, {}, "draw"); }
    void Kill() { Routine(gauge().kill, {}, "kill"); }
    const MouseArea* MouseList() { return gauge().mouse_list; }
    uint32_t CallHandler(const MouseArea& area, MousePoint point, uint32_t flags);
    bool Value(Element element, int axis, double* value);
    bool Hidden(Element element);
    std::string Text(Element element) { return core_.Text(static_cast<size_t>(element)); }
    std::vector<cases::SeenKey> Keys() const { return keys_; }
    std::vector<cases::SeenService> Services() const { return services_seen_; }
    const void* Root() { return element_count() == 0 ? nullptr : element(0); }
    std::vector<std::string> Faults();

    // Calls a routine of no result through the probe, noting a stack left unbalanced.
    void Routine(const void* routine, std::vector<uint32_t> args, const char* name);
    template <typename Fn>
    void Routine(Fn routine, std::vector<uint32_t> args, const char* name) {
        Routine(reinterpret_cast<const void*>(routine), std::move(args), name);
    }

    // Services, entered from the module through the host core: standard services and key events
    // are noted for the cases, lookups counted, any other slot is a fault.
    void OnStandardService(ServiceOffset offset, ElementHeader* root, uint32_t value) override;
    void OnSendKeyEvent(uint32_t id, uint32_t value) override;
    void OnLookupVariable(HostVariable* record) override;
    void OnUnexpected(uint32_t offset) override;
    void FillVariable(HostVariable& record) override { Fill(record); }
    // Each callback of the update pass goes through the probe too.
    double CallValue(ValueCallback callback, ElementHeader* element, size_t index,
                     size_t axis) override;

    size_t lookups() const { return lookups_; }
    size_t all_service_calls() const { return services_seen_.size() + keys_.size() + lookups_; }

  private:
    WinHost() = default;
    void Fill(HostVariable& record) const;

    struct Slot {
        double number = 0.0;
        uint32_t integer = 0;
        const char* text = nullptr;
    };

    HMODULE module_ = nullptr;
    void* reserved_ = nullptr;  // the module's preferred base, taken before the load
    ModuleLinkage* linkage_ = nullptr;
    ImportList* import_table_ = nullptr;
    hostcore::Core core_{*this};
    PanelServiceTable thunked_table_{};  // the core's services, each in the host's own state
    std::map<uint32_t, Slot> variables_;
    std::deque<std::string>
        texts_;  // every text ever set, so a record never points at freed memory
    std::vector<cases::SeenKey> keys_;
    std::vector<cases::SeenService> services_seen_;
    size_t lookups_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace ehsi::winhost
