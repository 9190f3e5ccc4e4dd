// The host substitute: loading the native module with dlopen, the call log, the variables the
// services fill, the key events' effect on them, and click delivery.
#include "host/host.h"

#include <dlfcn.h>

#include <cmath>
#include <iterator>

namespace ehsi::host {

namespace {

// The standard services by table offset, as the call log names them.
struct StandardServiceName {
    ServiceOffset offset;
    Service service;
};
// Maps each standard service's table offset to the Service the call log names it by.
constexpr StandardServiceName StandardServices[] = {
    {.offset = ServiceOffset::StandardQuery, .service = Service::StandardQuery},
    {.offset = ServiceOffset::StandardInstall, .service = Service::StandardInstall},
    {.offset = ServiceOffset::StandardInitialize, .service = Service::StandardInitialize},
    {.offset = ServiceOffset::StandardUpdate, .service = Service::StandardUpdate},
    {.offset = ServiceOffset::StandardGenerate, .service = Service::StandardGenerate},
    {.offset = ServiceOffset::StandardDraw, .service = Service::StandardDraw},
    {.offset = ServiceOffset::StandardKill, .service = Service::StandardKill},
};
// Seven entries, StandardQuery through StandardKill, which are the first values of Service.
static_assert(std::size(StandardServices) == static_cast<size_t>(Service::StandardKill) + 1);

// A linear search over the seven entries; an offset not among them is logged as Unexpected rather
// than dropped.
Service StandardServiceAt(ServiceOffset offset) {
    for (const StandardServiceName& entry : StandardServices) {
        if (entry.offset == offset) {
            return entry.service;
        }
    }
    return Service::Unexpected;
}

// A setting in degrees moved by a step and brought back into 0 to 360.
double StepDegrees(double value, double step) {
    // fmod keeps the sign of its first operand, so a step below zero needs the correction below.
    // For example, 0 stepped by -1 gives -1, then 359; 359 stepped by +1 gives fmod(360, 360) = 0.
    double wrapped = std::fmod(value + step, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    return wrapped >= 360.0 ? 0.0 : wrapped;  // a tiny negative remainder rounds up to 360
}

// A drawn coordinate as a design pixel; anything beyond the gauge becomes -1 or the design size,
// both off the gauge, so the conversion is defined for every input.
int32_t ToDesignPixel(double position, double drawn, uint32_t design) {
    // The negated comparison also catches a NaN size. A zero, negative or non-finite size, or a
    // non-finite position, yields -1, which is off the gauge.
    if (!(drawn > 0.0) || !std::isfinite(drawn) || !std::isfinite(position)) {
        return -1;
    }
    // For example, position 150 on a width drawn at 300 with a design size of 200 gives
    // floor(100.0) = 100. The design size itself is returned for anything at or past the far edge;
    // Deliver treats it as off the gauge because it requires x < design.
    const double scaled = std::floor(position * design / drawn);
    if (scaled < 0.0) {
        return -1;
    }
    if (scaled >= design) {
        return static_cast<int32_t>(design);
    }
    return static_cast<int32_t>(scaled);
}

}  // namespace

std::unique_ptr<Host> Host::Load(const std::string& path, std::string* error) {
    // Checked before dlopen, so a second host never opens the library.
    if (hostcore::Core::Busy()) {
        *error = "another host already holds a module";
        return nullptr;
    }
    std::unique_ptr<Host> host(new Host());
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not during a
    // later call. RTLD_LOCAL keeps the module's symbols from resolving others' lookups.
    host->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!host->handle_) {
        // dlerror can return null, hence the fallback text.
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    // On failure the host is destroyed here. Its destructor finds the core not attached, so it
    // skips shutdown but still closes the library.
    if (!host->Attach(error)) {
        return nullptr;
    }
    return host;
}

bool Host::Attach(std::string* error) {
    // Either lookup may come back null. Both go to the core's Attach, and the module's startup
    // runs only once that succeeds.
    linkage_ = static_cast<ModuleLinkage*>(dlsym(handle_, "Linkage"));
    import_table_ = static_cast<ImportList*>(dlsym(handle_, "ImportTable"));
    if (!core_.Attach(linkage_, import_table_, error)) {
        return false;
    }
    linkage_->startup();
    return true;
}

Host::~Host() {
    // shutdown runs only for a module whose attach succeeded. dlclose comes after it, so the
    // module's code is still mapped while shutdown runs.
    if (core_.attached()) {
        linkage_->shutdown();
        core_.Detach();
    }
    if (handle_) {
        dlclose(handle_);
    }
}

void Host::Query() {
    // The guard lives for the length of the call, so the module watch sees the passage into and
    // out of the gauge routine.
    const hostcore::InModule in_module(core_.watch());
    gauge().query();
}
void Host::Install(uint32_t value) {
    const hostcore::InModule in_module(core_.watch());
    gauge().install(value);
}
void Host::Initialize() {
    const hostcore::InModule in_module(core_.watch());
    gauge().initialize();
}
void Host::Update() {
    // The hook runs before the guard is built, outside the module's passage, so its writes reach
    // the variables before the pass reads them.
    if (before_update_) {
        before_update_(variables_);
    }
    const hostcore::InModule in_module(core_.watch());
    gauge().update();
}
void Host::Generate(uint32_t value) {
    const hostcore::InModule in_module(core_.watch());
    gauge().generate(value);
}
void Host::Draw() {
    const hostcore::InModule in_module(core_.watch());
    gauge().draw();
}
void Host::Kill() {
    const hostcore::InModule in_module(core_.watch());
    gauge().kill();
}
void Host::CallServiceCallback(uint32_t a, uint32_t b, uint32_t c) {
    const hostcore::InModule in_module(core_.watch());
    gauge().service_callback(a, b, c);
}

std::string Host::text(Element element) const {
    return core_.Text(static_cast<size_t>(element));
}

// Counts only what was logged; calls made while the call log was off are not there.
size_t Host::CountCalls(Service service) const {
    size_t count = 0;
    for (const ServiceCall& call : calls_) {
        count += call.service == service ? 1 : 0;
    }
    return count;
}

void Host::OnStandardService(ServiceOffset offset, ElementHeader* root, uint32_t value) {
    Record({.service = StandardServiceAt(offset),
            .offset = static_cast<uint32_t>(offset),
            .element = root,
            .value = value,
            .key_event = 0,
            .token = Token::None});
}

// The call log honours the log switch, but key_events_ is appended and the event applied whether
// logging is on or off.
void Host::OnSendKeyEvent(uint32_t id, uint32_t value) {
    Record({.service = Service::SendKeyEvent,
            .offset = static_cast<uint32_t>(ServiceOffset::SendKeyEvent),
            .element = nullptr,
            .value = value,
            .key_event = id,
            .token = Token::None});
    key_events_.push_back({id, value});
    ApplyKeyEvent(id, value);
}

void Host::ApplyKeyEvent(uint32_t id, uint32_t value) {
    switch (static_cast<KeyEvent>(id)) {
        case KeyEvent::HeadingBugSet: {
            // The value is read as signed, so 0xFFFFFFFF is -1: (-1 % 360) = -1, +360 = 359, % 360
            // = 359. 725 becomes 5.
            const int32_t degrees = static_cast<int32_t>(value);
            variables_.SetNumber(Token::HeadingBug, ((degrees % 360) + 360) % 360);
            break;
        }
        case KeyEvent::HeadingBugLeftStep:
            variables_.SetNumber(Token::HeadingBug,
                                 StepDegrees(variables_.Number(Token::HeadingBug), -1.0));
            break;
        case KeyEvent::HeadingBugRightStep:
            variables_.SetNumber(Token::HeadingBug,
                                 StepDegrees(variables_.Number(Token::HeadingBug), 1.0));
            break;
        case KeyEvent::Nav1CourseLeftStep:
            variables_.SetNumber(Token::Nav1Course,
                                 StepDegrees(variables_.Number(Token::Nav1Course), -1.0));
            break;
        case KeyEvent::Nav1CourseRightStep:
            variables_.SetNumber(Token::Nav1Course,
                                 StepDegrees(variables_.Number(Token::Nav1Course), 1.0));
            break;
        case KeyEvent::Nav2CourseLeftStep:
            variables_.SetNumber(Token::Nav2Course,
                                 StepDegrees(variables_.Number(Token::Nav2Course), -1.0));
            break;
        case KeyEvent::Nav2CourseRightStep:
            variables_.SetNumber(Token::Nav2Course,
                                 StepDegrees(variables_.Number(Token::Nav2Course), 1.0));
            break;
        // Any other id leaves the variables unchanged.
        default:
            break;  // logged only
    }
}

std::vector<PlacedArea> Host::MouseAreas() const {
    // The list is walked afresh on each call, so the areas reflect the module's list as it stands
    // now.
    return hostcore::WalkMouseList(gauge().mouse_list).areas;
}

std::optional<PlacedArea> Host::ControlArea(Control control) const {
    const BezelControl& info = ControlInfo(control);
    if (!info.live()) {
        return std::nullopt;
    }
    // The area is found by its index in the list, the position the control's info names; a module
    // whose list is shorter yields none.
    for (const PlacedArea& area : MouseAreas()) {
        if (area.index == info.area) {
            return area;
        }
    }
    return std::nullopt;
}

std::optional<Box> Host::ControlBox(Control control) const {
    // A dead control's painted box is returned without looking at the mouse list.
    if (!ControlInfo(control).live()) {
        return ControlInfo(control).painted;
    }
    const std::optional<PlacedArea> area = ControlArea(control);
    return area ? std::optional<Box>(area->box) : std::nullopt;
}

std::optional<Control> Host::ControlAt(int32_t x, int32_t y) const {
    // Controls are tried in enum order, so where boxes overlap the first one holding the point
    // wins.
    for (size_t i = 0; i < ControlCount; ++i) {
        const std::optional<Box> box = ControlBox(static_cast<Control>(i));
        if (box && box->Contains(x, y)) {
            return static_cast<Control>(i);
        }
    }
    return std::nullopt;
}

ClickResult Host::Deliver(int32_t x, int32_t y, uint32_t flags) {
    ClickResult click;
    click.x = x;
    click.y = y;
    click.flags = flags;
    // Widened to int64 so the bounds test compares signed values, not a negative x converted to
    // unsigned.
    const int64_t design = gauge().design_size;
    click.on_gauge = x >= 0 && y >= 0 && x < design && y < design;
    // The painted control is looked up even off the gauge; only the mouse-list search is limited
    // to the square.
    click.control = ControlAt(x, y);
    const std::optional<hostcore::Taker> taker =
        click.on_gauge ? hostcore::FindTaker(gauge().mouse_list, x, y, flags) : std::nullopt;
    if (taker) {
        click.area = taker->area.index;
        click.local = taker->local;
        // An area that takes the click but has no handler still sets area and local;
        // handler_result stays 0.
        if (taker->area.record->handler) {
            if (handler_watch_) {
                // The watch runs before the guard, outside the module's passage, and sees local
                // before the handler can change it.
                handler_watch_(click);
            }
            const hostcore::InModule in_module(core_.watch());
            click.handler_result = taker->area.record->handler(&click.local, flags);
        }
    }
    // Every click is logged here whatever set_call_log says.
    clicks_.push_back(click);
    return click;
}

ClickResult Host::Click(int32_t x, int32_t y, MouseButton button) {
    return Deliver(x, y, ButtonFlags(button));
}

ClickResult Host::Click(double x, double y, DrawnSize drawn, MouseButton button) {
    const uint32_t design = gauge().design_size;
    // Each axis is scaled by its own drawn extent, so a gauge drawn non-square maps x and y
    // differently.
    return Deliver(ToDesignPixel(x, drawn.width, design), ToDesignPixel(y, drawn.height, design),
                   ButtonFlags(button));
}

ClickResult Host::ClickControl(Control control, MouseButton button) {
    // A live control whose area is missing falls back to the centre of a default Box.
    const Box box = ControlBox(control).value_or(Box{});
    return Click(box.CentreX(), box.CentreY(), button);
}

std::optional<ClickResult> Host::ClickControl(std::string_view name, MouseButton button,
                                              std::string* error) {
    const std::optional<Control> control = FindControl(name);
    // An unknown name sets the error and neither delivers nor logs a click.
    if (!control) {
        *error = "unknown control '" + std::string(name) + "' (known: " + ControlNameList() + ")";
        return std::nullopt;
    }
    return ClickControl(*control, button);
}

void Host::OnLookupVariable(HostVariable* record) {
    // The record is filled whether or not logging is on; only the log entry depends on the switch.
    variables_.Fill(*record);
    if (log_calls_) {
        LogLookup(record);
    }
}

void Host::LogLookup(const HostVariable* record) {
    // The record's address is kept, so the entry points at the module's own record, not a copy of
    // it.
    Record({.service = Service::LookupVariable,
            .offset = static_cast<uint32_t>(ServiceOffset::LookupVariable),
            .element = nullptr,
            .value = 0,
            .key_event = 0,
            .token = record->token,
            .record = record});
}

void Host::OnUnexpected(uint32_t offset) {
    // The offset is logged as the module passed it, naming the slot it called.
    Record({.service = Service::Unexpected,
            .offset = offset,
            .element = nullptr,
            .value = 0,
            .key_event = 0,
            .token = Token::None});
}

}  // namespace ehsi::host
