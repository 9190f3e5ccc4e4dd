// The host substitute: loads the native gauge module with dlopen as the simulator loads the DLL,
// holds the variables the services fill, applies the key events the gauge sends, delivers clicks
// through the mouse list and logs every service call, so tests and tools can drive the gauge and
// see what it did. The service table, update pass and mouse-list walk are the host core's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/controls.h"
#include "design/design.h"
#include "host/variable_store.h"
#include "hostcore/core.h"
#include "hostcore/mouse_list.h"
#include "panel/elements.h"
#include "panel/linkage.h"
#include "panel/mouse.h"

namespace ehsi::host {

// The elements by the names every part of the tree gives them, in chain order.
using design::Element;
using design::ElementCount;
using design::ElementName;
using design::ElementNames;

// The services of the panel service table, plus a mark for any other slot the module calls.
enum class Service : uint8_t {
    StandardQuery,
    StandardInstall,
    StandardInitialize,
    StandardUpdate,
    StandardGenerate,
    StandardDraw,
    StandardKill,
    SendKeyEvent,
    LookupVariable,
    Unexpected,
    Count,
};

inline constexpr const char* ServiceNames[] = {
    "StandardQuery", "StandardInstall", "StandardInitialize", "StandardUpdate", "StandardGenerate",
    "StandardDraw",  "StandardKill",    "SendKeyEvent",       "LookupVariable", "Unexpected",
};
static_assert(sizeof(ServiceNames) / sizeof(ServiceNames[0]) ==
              static_cast<size_t>(Service::Count));

// One call of a service by the module, with what it passed.
struct ServiceCall {
    Service service;
    uint32_t offset;      // byte offset of the slot in the service table
    const void* element;  // the element passed to a standard service
    uint32_t value;       // the argument of install and generate, or the key event's value
    uint32_t key_event;   // the key event id
    Token token;          // the token looked up
    const HostVariable* record = nullptr;  // the record the module asked to fill
};

struct KeyEventRecord {
    uint32_t id;
    uint32_t value;
};

// What the last update pass left for one element.
using ElementResult = hostcore::ElementResult;

inline constexpr int AxisX = 0;
inline constexpr int AxisY = 1;
inline constexpr int AxisRotation = 2;

enum class MouseButton : uint8_t {
    Left,
    Right,
};

// The event flag the host delivers for a single click of a button.
constexpr uint32_t ButtonFlags(MouseButton button) {
    return button == MouseButton::Left ? LeftClick : RightClick;
}

// The size, in screen pixels, at which the gauge is drawn.
struct DrawnSize {
    double width;
    double height;
};

// One area of the gauge's mouse list as the host places it: parents' offsets applied.
using PlacedArea = hostcore::PlacedArea;

// What one click did: where it landed, which painted control lies there and which area, if any,
// took it and had its handler called.
struct ClickResult {
    int32_t x = 0;  // design pixels
    int32_t y = 0;
    uint32_t flags = 0;
    bool on_gauge = false;           // only a point on the gauge's square reaches the mouse list
    std::optional<Control> control;  // the control painted under the point
    std::optional<size_t> area;      // the mouse-list record that took the event
    MousePoint local{};              // what the handler was given: the point relative to its area
    uint32_t handler_result = 0;

    bool taken() const { return area.has_value(); }
};

class Host final : public hostcore::Receiver {
  public:
    // Loads the module from a file, as the simulator loads the DLL: finds Linkage and ImportTable,
    // hands over the service table, calls the module's start-up. Only one host may hold a module at
    // a time. Returns null and says why on failure.
    static std::unique_ptr<Host> Load(const std::string& path, std::string* error);
    ~Host() override;  // calls the module's shutdown and unloads it

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The gauge routines, called the way the simulator calls them.
    void Query();
    void Install(uint32_t value);
    void Initialize();
    void Update();  // one update pass over the element chain, after the before-update hook
    // Called at the start of every update pass, whoever asks for it (a scenario's step, a world's
    // tick, a step request): the bench re-applies the values a person holds, so that nothing
    // written before the pass overrules them.
    void set_before_update(std::function<void(VariableStore&)> hook) {
        before_update_ = std::move(hook);
    }
    void Generate(uint32_t value);
    void Draw();
    void Kill();
    void CallServiceCallback(uint32_t a, uint32_t b, uint32_t c);

    VariableStore& variables() { return variables_; }
    const VariableStore& variables() const { return variables_; }

    // A watch told of every passage into and out of the module's code between loading and
    // unloading (routines, callbacks, mouse handlers and the services they call); none to stop.
    void set_module_watch(hostcore::ModuleWatch* watch) { core_.set_watch(watch); }

    // The tick counter the host advances, 18 ticks a simulated second.
    double tick() const { return variables_.Number(Token::TickCount); }
    void SetTick(double tick) { variables_.SetNumber(Token::TickCount, tick); }
    void AdvanceTicks(double ticks) { SetTick(tick() + ticks); }

    const ModuleLinkage& linkage() const { return *linkage_; }
    const ImportList& import_table() const { return *import_table_; }
    const GaugeHeader& gauge() const { return core_.gauge(); }
    const PanelServiceTable& service_table() const { return core_.table(); }

    // The elements in chain order as the host found them by walking from the root.
    size_t element_count() const { return core_.element_count(); }
    const ElementResult& result(Element element) const {
        return core_.result(static_cast<size_t>(element));
    }
    const ElementResult& result(size_t index) const { return core_.result(index); }
    // The size of the text buffer handed to the string element at that chain position; 0 for
    // other kinds.
    size_t text_capacity(size_t index) const { return core_.TextCapacity(index); }
    // The text a string element shows: what its callback last wrote into the host's buffer.
    std::string text(Element element) const;

    const std::vector<ServiceCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Long runs (renders, benchmarks) turn the call log off; it is on after loading.
    void set_call_log(bool on) { log_calls_ = on; }
    size_t CountCalls(Service service) const;
    // Key events change the variables as the knobs lead a user to expect: HeadingBugSet sets the
    // bug to the value (a signed whole number of degrees) modulo 360; the step events move the
    // heading bug, the NAV1 course or the NAV2 course by one degree, staying within [0, 360). Every
    // event is logged, known or not.
    const std::vector<KeyEventRecord>& key_events() const { return key_events_; }
    void ClearKeyEvents() { key_events_.clear(); }

    // The host failures in force. The host alone owns them; what is drawn and logged reads them
    // from here.
    const std::set<uint32_t>& failures() const { return failures_; }
    void SetFailure(uint32_t key, bool active) {
        if (active) {
            failures_.insert(key);
        } else {
            failures_.erase(key);
        }
    }
    void ClearFailures() { failures_.clear(); }

    // Mouse delivery. A point on the gauge's square goes to the area the mouse-list walk finds for
    // it (the first whose box holds the point and that accepts the button's flag), and that area's
    // handler gets the point relative to the area and the flags. A click no area takes calls
    // nothing. Every click is logged.
    ClickResult Click(int32_t x, int32_t y, MouseButton button);
    // A point on the gauge drawn at another size, scaled to design pixels and truncated toward the
    // top left. A size that is not positive and finite places the point off the gauge.
    ClickResult Click(double x, double y, DrawnSize drawn, MouseButton button);
    // Clicks the middle of a control by name: a live control's mouse area, a dead control's painted
    // box (where no area takes it). An unknown name clicks nothing: null, and says why.
    std::optional<ClickResult> ClickControl(std::string_view name, MouseButton button,
                                            std::string* error);
    ClickResult ClickControl(Control control, MouseButton button);
    const std::vector<ClickResult>& clicks() const { return clicks_; }
    void ClearClicks() { clicks_.clear(); }
    // Called as a click reaches an area with a handler, just before the handler runs, with the
    // area and the point the handler is given: a recorder notes the variables the handler may read.
    void set_handler_watch(std::function<void(const ClickResult&)> watch) {
        handler_watch_ = std::move(watch);
    }

    // The mouse list's areas in list order, and a live control's area: the record at its place in
    // the list (none for a dead control, or for a module whose list has no such area).
    std::vector<PlacedArea> MouseAreas() const;
    std::optional<PlacedArea> ControlArea(Control control) const;
    // Where a control lies: a live control's area as the module's list places it, a dead control's
    // painted box; none for a live control whose area the module lacks.
    std::optional<Box> ControlBox(Control control) const;
    // The control under a point, or none.
    std::optional<Control> ControlAt(int32_t x, int32_t y) const;

    // Services, entered from the module through the host core: each is logged; lookups and the
    // records of an update pass are filled from the variables.
    void OnStandardService(ServiceOffset offset, ElementHeader* root, uint32_t value) override;
    void OnSendKeyEvent(uint32_t id, uint32_t value) override;
    void OnLookupVariable(HostVariable* record) override;
    void OnUnexpected(uint32_t offset) override;
    void FillVariable(HostVariable& record) override { variables_.Fill(record); }
    const HostValue* VariableSource(Token token) override { return variables_.Source(token); }

  private:
    Host() = default;
    bool Attach(std::string* error);
    void ApplyKeyEvent(uint32_t id, uint32_t value);
    [[gnu::noinline]] void LogLookup(const HostVariable* record);
    ClickResult Deliver(int32_t x, int32_t y, uint32_t flags);

    void* handle_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ImportList* import_table_ = nullptr;
    hostcore::Core core_{*this};
    VariableStore variables_;
    void Record(const ServiceCall& call) {
        if (log_calls_) {
            calls_.push_back(call);
        }
    }

    std::vector<ServiceCall> calls_;
    bool log_calls_ = true;
    std::vector<KeyEventRecord> key_events_;
    std::vector<ClickResult> clicks_;
    std::set<uint32_t> failures_;
    std::function<void(const ClickResult&)> handler_watch_;
    std::function<void(VariableStore&)> before_update_;
};

}  // namespace ehsi::host
