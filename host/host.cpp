// The host substitute's loader, panel services and update pass; used by the tools, the bench and the tests.
#include "host/host.h"

#include "panel/element_access.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace ehsi::host {

namespace {

// The services are plain routines the module calls without context: they reach the one host that
// holds the module through this pointer.
Host* g_active = nullptr;

void EHSI_HOSTCALL StandardQueryService(ElementHeader* root) {
    g_active->OnStandardService(Service::StandardQuery, 0x60, root, 0);
}
void EHSI_HOSTCALL StandardInstallService(ElementHeader* root, uint32_t value) {
    g_active->OnStandardService(Service::StandardInstall, 0x64, root, value);
}
void EHSI_HOSTCALL StandardInitializeService(ElementHeader* root) {
    g_active->OnStandardService(Service::StandardInitialize, 0x68, root, 0);
}
void EHSI_HOSTCALL StandardUpdateService(ElementHeader* root) {
    g_active->OnStandardService(Service::StandardUpdate, 0x6c, root, 0);
}
void EHSI_HOSTCALL StandardGenerateService(ElementHeader* root, uint32_t value) {
    g_active->OnStandardService(Service::StandardGenerate, 0x70, root, value);
}
void EHSI_HOSTCALL StandardDrawService(ElementHeader* root) {
    g_active->OnStandardService(Service::StandardDraw, 0x74, root, 0);
}
void EHSI_HOSTCALL StandardKillService(ElementHeader* root) {
    g_active->OnStandardService(Service::StandardKill, 0x7c, root, 0);
}
void EHSI_HOSTCALL SendKeyEventService(uint32_t id, uint32_t value) {
    g_active->OnSendKeyEvent(id, value);
}
void EHSI_HOSTCALL LookupVariableService(HostVariable* record) {
    g_active->OnLookupVariable(record);
}

// Every slot the gauge has no business calling records the call, so a test can see it.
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

// The list has no length of its own: a walk that meets no end record stops here.
constexpr size_t MaxMouseRecords = 64;

// A setting in degrees moved by a step and brought back into 0 to 360.
double StepDegrees(double value, double step) {
    double wrapped = std::fmod(value + step, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    return wrapped >= 360.0 ? 0.0 : wrapped;  // a tiny negative remainder rounds up to 360
}

// A drawn coordinate as a design pixel; anything beyond the gauge becomes -1 or the design size,
// both off the gauge, so the conversion is defined for every input.
int32_t ToDesignPixel(double position, double drawn, uint32_t design) {
    if (!(drawn > 0.0) || !std::isfinite(drawn) || !std::isfinite(position)) {
        return -1;
    }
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
    if (g_active) {
        *error = "another host already holds a module";
        return nullptr;
    }
    std::unique_ptr<Host> host(new Host());
    host->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!host->handle_) {
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    if (!host->Attach(error)) {
        return nullptr;
    }
    return host;
}

bool Host::Attach(std::string* error) {
    linkage_ = static_cast<ModuleLinkage*>(dlsym(handle_, "Linkage"));
    import_table_ = static_cast<ImportList*>(dlsym(handle_, "ImportTable"));
    if (!linkage_ || !import_table_) {
        *error = "the module exports no Linkage or no ImportTable";
        return false;
    }
    gauge_ = linkage_->gauges[0];
    if (!gauge_ || !gauge_->elements || !gauge_->elements[0]) {
        *error = "the module lists no gauge with elements";
        return false;
    }
    // Walk the chain once to know the elements, and hand each string element its text buffer of
    // exactly its maximum characters plus the terminator: a longer write shows up at once.
    for (ElementHeader* element = gauge_->elements[0]; element;
         element = element->next ? element->next[0] : nullptr) {
        ElementResult result;
        result.element = element;
        results_.push_back(result);
        if (element->kind == ElementKind::String) {
            StringElement& s = AsString(element);
            text_buffers_.push_back(std::make_unique<char[]>(TextBufferSize(s)));
            s.text = text_buffers_.back().get();
        }
    }
    services_ = MakeServiceTable();
    g_active = this;
    import_table_->panel.table = &services_;
    linkage_->startup();
    return true;
}

Host::~Host() {
    if (linkage_ && g_active == this) {
        linkage_->shutdown();
        for (ElementResult& result : results_) {
            if (result.element->kind == ElementKind::String) {
                AsString(result.element).text = nullptr;
            }
        }
        import_table_->panel.table = nullptr;
    }
    if (g_active == this) {
        g_active = nullptr;
    }
    if (handle_) {
        dlclose(handle_);
    }
}

void Host::Query() {
    gauge_->query();
}
void Host::Install(uint32_t value) {
    gauge_->install(value);
}
void Host::Initialize() {
    gauge_->initialize();
}
void Host::Update() {
    gauge_->update();
}
void Host::Generate(uint32_t value) {
    gauge_->generate(value);
}
void Host::Draw() {
    gauge_->draw();
}
void Host::Kill() {
    gauge_->kill();
}
void Host::CallServiceCallback(uint32_t a, uint32_t b, uint32_t c) {
    gauge_->service_callback(a, b, c);
}

std::string Host::text(Element element) const {
    const ElementHeader* header = result(element).element;
    if (header->kind != ElementKind::String) {
        return {};
    }
    const StringElement& s = *reinterpret_cast<const StringElement*>(header);
    return std::string(s.text, strnlen(s.text, TextBufferSize(s)));
}

size_t Host::CountCalls(Service service) const {
    size_t count = 0;
    for (const ServiceCall& call : calls_) {
        count += call.service == service ? 1 : 0;
    }
    return count;
}

void Host::OnStandardService(Service service, uint32_t offset, ElementHeader* root,
                             uint32_t value) {
    Record({.service = service,
            .offset = offset,
            .element = root,
            .value = value,
            .key_event = 0,
            .token = Token::None});
    if (service == Service::StandardUpdate) {
        RunUpdatePass(root);
    }
}

void Host::OnSendKeyEvent(uint32_t id, uint32_t value) {
    Record({.service = Service::SendKeyEvent,
            .offset = 0x90,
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
        default:
            break;  // logged only
    }
}

// Kind 1 opens a parent whose box origin the areas inside it are placed from, kind 3 closes it,
// kind 0 ends the list. A record of any other kind ends the walk as well: the host cannot know
// what follows it.
std::vector<PlacedArea> Host::MouseAreas() const {
    std::vector<PlacedArea> areas;
    const MouseArea* list = gauge_->mouse_list;
    if (!list) {
        return areas;
    }
    std::vector<std::pair<int64_t, int64_t>> parents;
    int64_t origin_x = 0;
    int64_t origin_y = 0;
    for (size_t index = 0; index < MaxMouseRecords; ++index) {
        const MouseArea& record = list[index];
        switch (record.kind) {
            case MouseAreaKind::OpenParent:
                parents.emplace_back(origin_x, origin_y);
                origin_x += record.x;
                origin_y += record.y;
                break;
            case MouseAreaKind::CloseParent:
                if (!parents.empty()) {
                    std::tie(origin_x, origin_y) = parents.back();
                    parents.pop_back();
                }
                break;
            case MouseAreaKind::Area: {
                const int64_t x = origin_x + record.x;
                const int64_t y = origin_y + record.y;
                // An area placed beyond 32-bit pixels can never be clicked.
                if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
                    areas.push_back({.index = index,
                                     .record = &record,
                                     .box = {.x = static_cast<int32_t>(x),
                                             .y = static_cast<int32_t>(y),
                                             .width = record.width,
                                             .height = record.height}});
                }
                break;
            }
            case MouseAreaKind::End:
            default:
                return areas;
        }
    }
    return areas;
}

std::optional<PlacedArea> Host::ControlArea(Control control) const {
    const BezelControl& info = ControlInfo(control);
    if (!info.live) {
        return std::nullopt;
    }
    for (const PlacedArea& area : MouseAreas()) {
        if (area.box.Contains(info.painted.CentreX(), info.painted.CentreY())) {
            return area;
        }
    }
    return std::nullopt;
}

ClickResult Host::Deliver(int32_t x, int32_t y, uint32_t flags) {
    ClickResult click;
    click.x = x;
    click.y = y;
    click.flags = flags;
    const int64_t design = gauge_->design_size;
    click.on_gauge = x >= 0 && y >= 0 && x < design && y < design;
    click.control = ControlAt(x, y);
    if (click.on_gauge) {
        for (const PlacedArea& area : MouseAreas()) {
            if (!area.box.Contains(x, y) || (area.record->accepted & flags) != flags) {
                continue;
            }
            click.area = area.index;
            // Inside the box, so both differences are below the box's 32-bit size.
            click.local = {.x = static_cast<int32_t>(int64_t{x} - area.box.x),
                           .y = static_cast<int32_t>(int64_t{y} - area.box.y)};
            if (area.record->handler) {
                click.handler_result = area.record->handler(&click.local, flags);
            }
            break;
        }
    }
    clicks_.push_back(click);
    return click;
}

ClickResult Host::Click(int32_t x, int32_t y, MouseButton button) {
    return Deliver(x, y, ButtonFlags(button));
}

ClickResult Host::Click(double x, double y, DrawnSize drawn, MouseButton button) {
    const uint32_t design = gauge_->design_size;
    return Deliver(ToDesignPixel(x, drawn.width, design), ToDesignPixel(y, drawn.height, design),
                   ButtonFlags(button));
}

ClickResult Host::ClickControl(Control control, MouseButton button) {
    const Box box = [&] {
        const std::optional<PlacedArea> area = ControlArea(control);
        return area ? area->box : ControlInfo(control).painted;
    }();
    return Click(box.CentreX(), box.CentreY(), button);
}

std::optional<ClickResult> Host::ClickControl(std::string_view name, MouseButton button,
                                              std::string* error) {
    const std::optional<Control> control = FindControl(name);
    if (!control) {
        *error = "unknown control '" + std::string(name) + "' (known: " + ControlNameList() + ")";
        return std::nullopt;
    }
    return ClickControl(*control, button);
}

void Host::OnLookupVariable(HostVariable* record) {
    Record({.service = Service::LookupVariable,
            .offset = 0xa0,
            .element = nullptr,
            .value = 0,
            .key_event = 0,
            .token = record->token,
            .record = record});
    variables_.Fill(*record);
}

void Host::OnUnexpected(uint32_t offset) {
    Record({.service = Service::Unexpected,
            .offset = offset,
            .element = nullptr,
            .value = 0,
            .key_event = 0,
            .token = Token::None});
}

// One pass in chain order: refresh each element's own records, then call its callbacks with a
// pointer to the element. The module relies on this order.
void Host::RunUpdatePass(ElementHeader* root) {
    size_t index = 0;
    for (ElementHeader* element = root; element && index < results_.size();
         element = element->next ? element->next[0] : nullptr, ++index) {
        Evaluate(index);
    }
}

void Host::Evaluate(size_t index) {
    ElementResult& result = results_[index];
    ElementHeader* element = result.element;
    for (HostVariable* record : OwnVariables(element)) {
        if (record && record->token != Token::None) {
            variables_.Fill(*record);
        }
    }
    const std::array<ValueCallback, 3> callbacks = Callbacks(element);
    for (size_t axis = 0; axis < callbacks.size(); ++axis) {
        if (callbacks[axis]) {
            result.value[axis] = callbacks[axis](element);
            result.has_value[axis] = true;
        }
    }
    result.hidden = (element->flags & HiddenBit) != 0;
    ++result.evaluations;
}

}  // namespace ehsi::host
