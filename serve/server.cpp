// The bench page's server: the host substitute on the wall clock, its picture as PNG, its state as
// JSON and the page's controls; request values are typed once, where they enter.
#include "serve/server.h"

#include <cairo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>

#include "draw/png_writer.h"
#include "panel/mouse.h"
#include "panel/element_access.h"
#include "serve/assets.h"
#include "serve/http_reply.h"

namespace ehsi::serve {

namespace {

using json = nlohmann::ordered_json;
using http::ParseBody;
using http::Refuse;
using http::Reply;

// The page's list of readouts: each string element's text, drawn or not.
json ReadoutsJson(const host::GaugeView& view) {
    json readouts = json::array();
    for (const host::ElementView& element : view.elements) {
        if (element.kind() == ElementKind::String) {
            // The colour the gauge paints the text in, from its record (0x00BBGGRR).
            const uint32_t colour =
                reinterpret_cast<const StringElement*>(element.record)->text_colour;
            char css[8];
            std::snprintf(css, sizeof css, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                          (colour >> 16) & 0xFF);
            readouts.push_back({{"name", element.name},
                                {"text", host::EscapedText(element.text)},
                                {"colour", css},
                                {"drawn", element.drawn}});
        }
    }
    return readouts;
}

// The annunciator's picture and name whether or not it is drawn, and whether it is.
json AnnunciatorJson(const host::GaugeView& view) {
    const host::ElementView& annunciator = view[host::Element::SourceAnnunciator];
    const char* name = host::AnnunciatorName(annunciator.image);
    return {
        {"index", annunciator.image},
        {"name", name ? json(name) : json(nullptr)},
        {"drawn", annunciator.drawn},
    };
}

json ScenarioJson(const flight::Scenario* scenario, const flight::ScenarioRun* run) {
    if (!scenario) {
        return nullptr;
    }
    const double duration = static_cast<double>(scenario->duration) / design::TicksPerSecond;
    const flight::ScenarioNote* note = run ? run->latest_note() : nullptr;
    return {
        {"title", scenario->title},
        {"playing", run != nullptr},
        {"seconds", run ? run->seconds() : duration},
        {"duration", duration},
        {"note", note ? json(note->text) : json()},
        {"note_at", note ? json(static_cast<double>(note->tick) / design::TicksPerSecond) : json()},
    };
}

// Runs a handler so that whatever it throws becomes an answer of 500 that says what went wrong.
template <typename Handler>
void Guarded(httplib::Response& response, const Handler& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Refuse(response, 500, std::string("internal error: ") + e.what());
    } catch (...) {
        Refuse(response, 500, "internal error: unknown");
    }
}

// What an exception that reached the library says.
std::string Explain(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown";
    }
}

// A request's body, read up to the limit however it is sent; otherwise the refusal has been set.
std::optional<std::string> ReadBody(const httplib::ContentReader& content,
                                    httplib::Response& response) {
    std::string text;
    bool too_large = false;
    const bool read = content([&](const char* data, size_t length) {
        too_large = length > BenchLimits.body_bytes - text.size();
        if (!too_large) {
            text.append(data, length);
        }
        return !too_large;
    });
    if (too_large || response.status == 413) {
        Refuse(response, 413,
               "the body may be at most " + std::to_string(BenchLimits.body_bytes) + " bytes");
        return std::nullopt;
    }
    if (!read) {
        Refuse(response, 400, "the body did not arrive whole");
        return std::nullopt;
    }
    return text;
}

std::optional<host::MouseButton> ParseButton(const json& body, std::string* error) {
    if (!body.contains("button")) {
        return host::MouseButton::Left;
    }
    const json& button = body["button"];
    if (button == "left") {
        return host::MouseButton::Left;
    }
    if (button == "right") {
        return host::MouseButton::Right;
    }
    *error = "button must be \"left\" or \"right\"";
    return std::nullopt;
}

bool FiniteNumber(const json& value) {
    return value.is_number() && std::isfinite(value.get<double>());
}

// A JSON value as the scalar the variable conversion takes; integers beyond int64 stay numbers.
host::Scalar ScalarOf(const json& value) {
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        return number <= INT64_MAX ? host::Scalar(static_cast<int64_t>(number))
                                   : host::Scalar(static_cast<double>(number));
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return std::string_view(value.get_ref<const std::string&>());
    }
    return std::monostate{};
}

// A request's value converted for its variable, once, by the rule scenario files follow too.
std::optional<host::TypedValue> RequestValue(const CatalogueEntry& entry, const json& value,
                                             std::string* error) {
    host::TypedValue typed;
    if (!host::ToTypedValue(entry, ScalarOf(value), &typed, error)) {
        return std::nullopt;
    }
    return typed;
}

// The frame's size from the request: 0 for the design size when none is asked; otherwise a 400 has
// been sent and the result is empty.
std::optional<int> FrameSize(const httplib::Request& request, httplib::Response& response) {
    if (!request.has_param("size")) {
        return 0;
    }
    const std::string text = request.get_param_value("size");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || text.size() > 5 || *end != '\0' || value < SmallestFrame ||
        value > LargestFrame) {
        Refuse(response, 400,
               "size must be a whole number of pixels from " + std::to_string(SmallestFrame) +
                   " to " + std::to_string(LargestFrame));
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// A frame's ETag: its size and the view it draws, hashed.
std::string FrameTag(int size, const host::GaugeView& view) {
    const size_t hash =
        std::hash<std::string>{}(std::to_string(size) + host::DumpJson(host::ViewJson(view)));
    char tag[32];
    std::snprintf(tag, sizeof tag, "\"%zx\"", hash);
    return tag;
}

// The Host header's name without the port.
std::string_view HostName(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        return close == std::string_view::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

// Whether the request names this machine's loopback, or no host at all.
bool ToLoopback(const httplib::Request& request) {
    const std::string host = request.get_header_value("Host");
    const std::string_view name = HostName(host);
    return name.empty() || name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// The page's file at the address ("/" is the page itself); null at any other address.
const WebAsset* FindAsset(std::string_view path) {
    if (path == "/") {
        path = "/index.html";
    }
    for (size_t i = 0; i < WebAssetCount; ++i) {
        if (path == WebAssets[i].path) {
            return &WebAssets[i];
        }
    }
    return nullptr;
}

// The byte ranges the bench serves of a request. The library cuts whatever answer goes out to the
// ranges, keeping its status, so only a page's file asked for as it is served keeps them; every
// other answer (JSON, a frame, a refusal) goes whole. A range that runs past the file's end stops
// at it, and one that starts past the end gets the whole file.
void ServedRanges(httplib::Request& request) {
    const WebAsset* asset = FindAsset(request.path);
    if (!asset || (request.method != "GET" && request.method != "HEAD") || !ToLoopback(request)) {
        request.ranges.clear();
        return;
    }
    const auto size = static_cast<ssize_t>(asset->size);
    for (auto& [first, last] : request.ranges) {
        if (first < 0 ? last <= 0 : first >= size) {
            request.ranges.clear();
            return;
        }
        if (first >= 0 && last >= size) {
            last = size - 1;
        }
    }
}

// Who may drive the bench, and answers in JSON for whatever no handler answered.
void Guard(BoundedServer& http) {
    http.set_range_filter(ServedRanges);
    // Only pages of this machine's loopback may drive the bench: another site's page in the same
    // browser can neither reach it under a name of its own (DNS rebinding) nor post a form to it.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (!ToLoopback(request)) {
            Refuse(response, 403, "this server answers only to 127.0.0.1 and localhost");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method == "POST" &&
            request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Refuse(response, 415, "send the body as application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Errors that no handler explained (an unknown address, a body too large) still answer JSON.
    // The library calls this outside its own guard, so nothing may escape it.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            Guarded(response, [&] {
                Refuse(response, response.status,
                       response.status == 404
                           ? "no such address: " + request.method + " " + request.path
                           : "the request was refused (" + std::to_string(response.status) + ")");
            });
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
            Refuse(response, 500, "internal error: " + Explain(thrown));
        });
}

}  // namespace

std::unique_ptr<BenchServer> BenchServer::Create(const BenchOptions& options, std::string* error) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(options.art, ignored)) {
        *error = "no bitmaps folder at '" + options.art + "'";
        return nullptr;
    }
    std::unique_ptr<BenchServer> server(new BenchServer(options));
    if (!options.scenario.empty()) {
        flight::Scenario scenario;
        flight::ScenarioError scenario_error;
        if (!flight::LoadScenario(options.scenario, &scenario, &scenario_error)) {
            *error = scenario_error.ToString();
            return nullptr;
        }
        server->scenario_ = std::move(scenario);
    } else if (!server->SetUpWorld(error)) {
        return nullptr;
    }
    std::lock_guard lock(server->mutex_);
    if (!server->Load(error)) {
        return nullptr;
    }
    return server;
}

BenchServer::BenchServer(BenchOptions options)
    : options_(std::move(options)),
      artwork_(options_.art),
      renderer_(artwork_),
      module_files_(options_.module) {
    Routes();
}

BenchServer::~BenchServer() {
    Stop();
    std::lock_guard lock(mutex_);
    run_.reset();
    host_.reset();
}

int BenchServer::Bind(int port, std::string* error) {
    return http_.BindAlone(BenchAddress, port, error);
}

int BenchServer::Bind(int port) {
    std::string ignored;
    return Bind(port, &ignored);
}

bool BenchServer::Listen() {
    listen_called_ = true;
    const bool served = !stop_requested_ && http_.listen_after_bind();
    listen_returned_ = true;
    return served;
}

void BenchServer::Serve(int socket) {
    http_.Serve(socket);
}

void BenchServer::Stop() {
    stop_requested_ = true;
    // A Listen() that has begun but is not yet accepting would miss a stop now: wait for it.
    for (int wait = 0; wait < 500 && listen_called_ && !listen_returned_ && !http_.is_running();
         ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    http_.stop();
}

bool BenchServer::Load(std::string* error) {
    run_.reset();
    host_.reset();  // the old module goes before the new one comes: one host holds it at a time
    scenario_failures_.clear();
    passes_ = 0;
    skipped_ = 0;
    key_events_seen_ = 0;
    key_event_count_ = 0;
    key_events_.clear();
    notes_.clear();
    pending_ticks_ = 0.0;
    last_ = options_.now();
    const std::string copy = module_files_.Copy(error);
    host_ = copy.empty() ? nullptr : LoadCopy(copy, error);
    if (!host_) {
        load_error_ = *error;
        return false;
    }
    load_error_.clear();
    bool playing = true;
    if (scenario_) {
        playing = StartScenario(error);
        Note(playing ? "scenario \"" + scenario_->title + "\" starts" : *error);
    } else if (cockpit_) {
        cockpit_->Restart(host_->variables());
    }
    Pass();
    return playing;
}

bool BenchServer::StartScenario(std::string* error) {
    flight::ScenarioError why;
    if (!flight::CheckFailures(*scenario_, *host_, &why)) {
        *error = "the scenario cannot play on this module: " + why.ToString();
        return false;
    }
    run_ = std::make_unique<flight::ScenarioRun>(*scenario_, *host_);
    return true;
}

void BenchServer::Note(std::string text) {
    notes_.push_back(std::move(text));
    if (notes_.size() > LogLength) {
        notes_.pop_front();
    }
}

void BenchServer::Pass() {
    bool stepped = false;
    if (run_) {
        std::string error;
        stepped = run_->Step(&error);
        if (stepped) {
            char when[32];
            std::snprintf(when, sizeof when, "%.1f s: ", run_->seconds());
            for (const std::string& applied : run_->applied()) {
                Note(when + applied);
            }
            for (const std::string& note : run_->notes()) {
                Note(std::string(when) + "note: " + note);
            }
            // The scenario's changes reach the host; the person's own toggles stay.
            const std::set<uint32_t>& now = run_->failures();
            for (uint32_t key : now) {
                if (!scenario_failures_.contains(key)) {
                    host_->SetFailure(key, true);
                }
            }
            for (uint32_t key : scenario_failures_) {
                if (!now.contains(key)) {
                    host_->SetFailure(key, false);
                }
            }
            scenario_failures_ = now;
        } else {
            Note(error.empty() ? "the scenario has ended; the gauge runs on"
                               : "the scenario stopped: " + error);
            run_.reset();
        }
    }
    if (!stepped) {
        if (cockpit_) {
            cockpit_->Tick(host_->variables());
        }
        host_->AdvanceTicks(1);
        host_->Update();
    }
    ++passes_;
    SweepKeyEvents();
}

void BenchServer::SweepKeyEvents() {
    const std::vector<host::KeyEventRecord>& events = host_->key_events();
    for (; key_events_seen_ < events.size(); ++key_events_seen_) {
        key_events_.push_back({.tick = host_->tick(), .event = events[key_events_seen_]});
        ++key_event_count_;
        if (key_events_.size() > LogLength) {
            key_events_.pop_front();
        }
    }
}

void BenchServer::CatchUp() {
    WatchModule();
    const Clock::time_point now = options_.now();
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    if (paused_ || !host_) {
        pending_ticks_ = 0.0;
        return;
    }
    pending_ticks_ += std::max(0.0, elapsed) * design::TicksPerSecond;
    if (pending_ticks_ < 1.0) {
        return;
    }
    uint64_t due = MaxCatchUpPasses;
    if (pending_ticks_ <= static_cast<double>(MaxCatchUpPasses)) {
        due = static_cast<uint64_t>(pending_ticks_);
        pending_ticks_ -= static_cast<double>(due);
    } else {
        skipped_ += static_cast<uint64_t>(std::min(pending_ticks_, 1e18)) - MaxCatchUpPasses;
        pending_ticks_ = 0.0;
    }
    for (uint64_t pass = 0; pass < due; ++pass) {
        Pass();
    }
}

const BenchServer::Route<BenchServer::GetHandler> BenchServer::GetRoutes[] = {
    {.path = "/frame.png", .handler = &BenchServer::FramePng},
    {.path = "/api/info", .handler = &BenchServer::Info},
    {.path = "/api/state", .handler = &BenchServer::State},
    {.path = "/api/reference", .handler = &BenchServer::Reference},
};

const BenchServer::Route<BenchServer::PostHandler> BenchServer::PostRoutes[] = {
    {.path = "/api/set", .handler = &BenchServer::Set},
    {.path = "/api/click", .handler = &BenchServer::ClickRequest},
    {.path = "/api/failure", .handler = &BenchServer::Failure},
    {.path = "/api/reset", .handler = &BenchServer::Reset},
    {.path = "/api/pause", .handler = &BenchServer::Pause},
    {.path = "/api/step", .handler = &BenchServer::StepRequest},
    {.path = "/api/fly", .handler = &BenchServer::Fly},
    {.path = "/api/release", .handler = &BenchServer::Release},
    {.path = "/api/seek", .handler = &BenchServer::Seek},
};

std::vector<BenchRoute> BenchServer::Addresses() {
    std::vector<BenchRoute> routes = {{.method = "GET", .path = "/"}};
    for (size_t i = 0; i < WebAssetCount; ++i) {
        routes.push_back({.method = "GET", .path = WebAssets[i].path});
    }
    for (const Route<GetHandler>& route : GetRoutes) {
        routes.push_back({.method = "GET", .path = route.path});
    }
    for (const Route<PostHandler>& route : PostRoutes) {
        routes.push_back({.method = "POST", .path = route.path});
    }
    return routes;
}

void BenchServer::Routes() {
    Guard(http_);
    Get("/", &BenchServer::Page);
    for (size_t i = 0; i < WebAssetCount; ++i) {
        Get(WebAssets[i].path, &BenchServer::Page);
    }
    for (const Route<GetHandler>& route : GetRoutes) {
        Get(route.path, route.handler);
    }
    for (const Route<PostHandler>& route : PostRoutes) {
        Post(route.path, route.handler);
    }
}

void BenchServer::Get(const std::string& path, GetHandler handler) {
    http_.Get(path, [this, handler](const httplib::Request& request, httplib::Response& response) {
        Guarded(response, [&] { (this->*handler)(request, response); });
    });
}

// The body is read here, against the limit, rather than by the library, which would read a
// chunked body whole.
void BenchServer::Post(const std::string& path, PostHandler handler) {
    http_.Post(path, [this, handler](const httplib::Request&, httplib::Response& response,
                                     const httplib::ContentReader& content) {
        Guarded(response, [&] {
            const std::optional<std::string> text = ReadBody(content, response);
            const std::optional<json> body = text ? ParseBody(*text, response) : std::nullopt;
            if (body) {
                (this->*handler)(*body, response);
            }
        });
    });
}

void BenchServer::Page(const httplib::Request& request, httplib::Response& response) {
    const WebAsset* asset = FindAsset(request.path);
    if (!asset) {
        Refuse(response, 404, "no such page: " + request.path);
        return;
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
}

// A frame is named by what it shows at its size: a page that has the frame already gets a 304 and
// nothing is drawn, so a still gauge costs no drawing at any size. The page keeps two requests
// under way; one that finds its frame being encoded for the other waits for that PNG rather than
// encode it twice.
bool BenchServer::PrepareFrame(int size, const std::string& have, httplib::Response& response,
                               FrameWork* work) {
    std::unique_lock lock(mutex_);
    if (host_) {
        CatchUp();
    }
    for (;;) {
        if (!host_) {
            Refuse(response, 503, "no module loaded (" + load_error_ + ")");
            return false;
        }
        host::BuildView(*host_, &view_);
        work->tag = FrameTag(size, view_);
        if (work->tag == have) {
            response.status = 304;
            response.set_header("ETag", work->tag);
            return false;
        }
        if (!encoding_.contains(work->tag)) {
            break;
        }
        frame_done_.wait(lock);  // the gauge may have moved on meanwhile: named afresh
    }
    if (work->tag == frame_tag_) {
        work->png = frame_png_;
    } else {
        work->frame = renderer_.Draw(*host_, {.size = size});
        encoding_.insert(work->tag);
    }
    return true;
}

// The end of an encoding, whether it worked or not: the PNG kept for the next request, and
// whoever waits for it woken.
void BenchServer::FinishFrame(const std::string& tag, const std::string* png) {
    std::lock_guard lock(mutex_);
    encoding_.erase(tag);
    if (png) {
        frame_tag_ = tag;
        frame_png_ = *png;
    }
    frame_done_.notify_all();
}

void BenchServer::FramePng(const httplib::Request& request, httplib::Response& response) {
    const std::optional<int> size = FrameSize(request, response);
    FrameWork work;
    if (!size || !PrepareFrame(*size, request.get_header_value("If-None-Match"), response, &work)) {
        return;
    }
    if (work.png.empty()) {
        // Encoded outside the lock; whatever happens, the waiters hear of its end.
        bool encoded = false;
        std::string error;
        try {
            encoded = work.frame.surface() &&
                      draw::EncodeSurfacePng(work.frame.surface(), draw::FastPngLevel,
                                             draw::PngAlpha::OverBlack, &work.png, &error);
        } catch (...) {
            FinishFrame(work.tag, nullptr);
            throw;
        }
        FinishFrame(work.tag, encoded ? &work.png : nullptr);
        if (!encoded) {
            Refuse(response, 500, "the frame could not be drawn: " + error);
            return;
        }
    }
    response.set_header("Cache-Control", "no-store");
    response.set_header("ETag", work.tag);
    response.set_content(std::move(work.png), "image/png");
}

void BenchServer::Info(const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);  // a reset may be replacing the host
    json controls = json::array();
    for (size_t i = 0; i < host::ControlCount; ++i) {
        // A live control's box is its area in the loaded module's mouse list.
        const auto control = static_cast<host::Control>(i);
        const host::BezelControl& info = host::ControlInfo(control);
        const host::Box box = (host_ ? host_->ControlBox(control) : std::nullopt)
                                  .value_or(info.live() ? host::Box{} : info.painted);
        controls.push_back({
            {"name", info.name},
            {"x", box.x},
            {"y", box.y},
            {"width", box.width},
            {"height", box.height},
            {"live", info.live()},
            {"hint", info.hint ? json(info.hint) : json(nullptr)},
        });
    }
    json variables = json::array();
    for (const CatalogueEntry& entry : Catalogue) {
        variables.push_back(
            {{"name", entry.name},
             {"token", static_cast<uint32_t>(entry.token)},
             {"kind", VariableKindName(entry.kind)},
             {"unit", entry.unit},
             {"source", VariableSourceNames[static_cast<size_t>(SourceOf(entry.token))]}});
    }
    json scenario = nullptr;
    if (scenario_) {
        scenario = {
            {"title", scenario_->title},
            {"description", scenario_->description},
            {"seconds", static_cast<double>(scenario_->duration) / design::TicksPerSecond},
        };
    }
    Reply(response, 200,
          {
              {"design_size", host_ ? host_->gauge().design_size : design::DesignSize},
              {"ticks_per_second", design::TicksPerSecond},
              {"smallest_frame", SmallestFrame},
              {"largest_frame", LargestFrame},
              {"max_step", MaxStepTicks},
              {"longest_text", host::LongestText},
              {"flying", cockpit_ != nullptr},
              {"failures", host_ ? host::NamedFailures(*host_) : std::set<uint32_t>{}},
              {"controls", controls},
              {"variables", variables},
              {"scenario", scenario},
          });
}

void BenchServer::State(const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    if (!host_) {
        Refuse(response, 503, "no module loaded (" + load_error_ + ")");
        return;
    }
    CatchUp();
    const host::Host& host = *host_;
    host::BuildView(host, &view_);
    json variables = json::object();
    for (const CatalogueEntry& entry : Catalogue) {
        variables[entry.name] = VariableJson(host.variables(), entry);
    }
    json key_events = json::array();
    for (const LoggedKeyEvent& logged : key_events_) {
        const char* name = host::KeyEventName(logged.event.id);
        key_events.push_back({
            {"tick", logged.tick},
            {"id", logged.event.id},
            {"name", name ? json(name) : json(nullptr)},
            {"value", static_cast<int32_t>(logged.event.value)},
        });
    }
    json state = {
        {"tick", host.tick()}, {"passes", passes_},      {"skipped_ticks", skipped_},
        {"paused", paused_},   {"variables", variables},
    };
    state.update(host::ViewJson(view_));
    state["readouts"] = ReadoutsJson(view_);
    state["annunciator"] = AnnunciatorJson(view_);
    state["key_events"] = key_events;
    state["key_event_count"] = key_event_count_;
    state["scenario"] = ScenarioJson(scenario_ ? &*scenario_ : nullptr, run_.get());
    state["notes"] = notes_;
    state["holds"] = holds_.ToJson();
    state["world"] = cockpit_ ? cockpit_->MapJson() : json();
    state["module"] = ModuleJson();
    Reply(response, 200, state);
}

void BenchServer::Set(const json& body, httplib::Response& response) {
    if (!body.contains("name") || !body["name"].is_string()) {
        Refuse(response, 400, "name must be the text of a variable's name");
        return;
    }
    if (!body.contains("value")) {
        Refuse(response, 400, "value is missing");
        return;
    }
    const std::string name = body["name"].get<std::string>();
    const CatalogueEntry* entry = host::FindByName(name);
    if (!entry) {
        Refuse(response, 400, "unknown variable '" + name + "'");
        return;
    }
    std::string error;
    const std::optional<host::TypedValue> value = RequestValue(*entry, body["value"], &error);
    if (!value) {
        Refuse(response, 400, error);
        return;
    }
    const json hold = body.value("hold", json(false));
    if (!hold.is_boolean()) {
        Refuse(response, 400, "hold must be true or false");
        return;
    }
    std::lock_guard lock(mutex_);
    if (!host_) {
        Refuse(response, 503, "no module loaded (" + load_error_ + ")");
        return;
    }
    CatchUp();
    // A held value is written before every pass until it is released; a plain one once, and it
    // ends any hold on the variable.
    if (hold.get<bool>()) {
        holds_.Hold(entry->token, *value);
    } else {
        holds_.Release(entry->token);
    }
    host_->variables().Set(entry->token, *value);
    Reply(response, 200,
          {{"name", name},
           {"value", VariableJson(host_->variables(), *entry)},
           {"held", hold.get<bool>()}});
}

void BenchServer::ClickRequest(const json& body, httplib::Response& response) {
    std::string error;
    const std::optional<host::MouseButton> button = ParseButton(body, &error);
    if (!button) {
        Refuse(response, 400, error);
        return;
    }
    const bool by_name = body.contains("control");
    if (by_name && !body["control"].is_string()) {
        Refuse(response, 400, "control must be the text of a control's name");
        return;
    }
    std::optional<double> size;  // the gauge's own size unless the page says
    if (!by_name) {
        if (!body.contains("x") || !body.contains("y") || !FiniteNumber(body["x"]) ||
            !FiniteNumber(body["y"])) {
            Refuse(response, 400, "a click needs a control's name, or x and y as numbers");
            return;
        }
        if (body.contains("size")) {
            if (!FiniteNumber(body["size"]) || body["size"].get<double>() <= 0.0) {
                Refuse(response, 400, "size must be a positive number of pixels");
                return;
            }
            size = body["size"].get<double>();
        }
    }
    std::lock_guard lock(mutex_);
    if (!host_) {
        Refuse(response, 503, "no module loaded (" + load_error_ + ")");
        return;
    }
    CatchUp();
    std::optional<host::ClickResult> click;
    if (by_name) {
        click = host_->ClickControl(body["control"].get<std::string>(), *button, &error);
        if (!click) {
            Refuse(response, 400, error);
            return;
        }
    } else {
        const double drawn = size.value_or(host_->gauge().design_size);
        click = host_->Click(body["x"].get<double>(), body["y"].get<double>(),
                             host::DrawnSize{.width = drawn, .height = drawn}, *button);
    }
    host_->ClearClicks();
    SweepKeyEvents();
    Reply(response, 200,
          {
              {"x", click->x},
              {"y", click->y},
              {"on_gauge", click->on_gauge},
              {"control",
               click->control ? json(host::ControlInfo(*click->control).name) : json(nullptr)},
              {"taken", click->taken()},
              {"area", click->area ? json(*click->area) : json(nullptr)},
          });
}

void BenchServer::Failure(const json& body, httplib::Response& response) {
    const json key = body.value("key", json());
    const json active = body.value("active", json());
    std::lock_guard lock(mutex_);
    if (!host_) {
        Refuse(response, 503, "no module loaded (" + load_error_ + ")");
        return;
    }
    const std::set<uint32_t> named = host::NamedFailures(*host_);
    if (!key.is_number_unsigned() || !named.contains(static_cast<uint32_t>(
                                         std::min<uint64_t>(key.get<uint64_t>(), UINT32_MAX)))) {
        std::string keys;
        for (uint32_t named_key : named) {
            keys += (keys.empty() ? "" : " or ") + std::to_string(named_key);
        }
        Refuse(response, 400, "key must be " + keys + ": the host failures the gauge names");
        return;
    }
    if (!active.is_boolean()) {
        Refuse(response, 400, "active must be true or false");
        return;
    }
    CatchUp();
    host_->SetFailure(key.get<uint32_t>(), active.get<bool>());
    Reply(response, 200, {{"failures", host_->failures()}});
}

void BenchServer::Reset(const json&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    std::string error;
    holds_.Clear();
    if (!Load(&error)) {
        // With a host the module loaded, and the scenario was what could not start.
        Refuse(response, 500, host_ ? error : "the module could not be loaded again: " + error);
        return;
    }
    Reply(response, 200, {{"tick", host_->tick()}, {"paused", paused_}});
}

void BenchServer::Pause(const json& body, httplib::Response& response) {
    const json paused = body.value("paused", json());
    if (!paused.is_boolean()) {
        Refuse(response, 400, "paused must be true or false");
        return;
    }
    std::lock_guard lock(mutex_);
    CatchUp();  // the time until now still runs; from here the clock stands or starts afresh
    paused_ = paused.get<bool>();
    Reply(response, 200, {{"paused", paused_}});
}

void BenchServer::StepRequest(const json& body, httplib::Response& response) {
    const json ticks = body.value("ticks", json(1));
    if (!ticks.is_number_integer() || ticks.get<int64_t>() < 1 ||
        ticks.get<int64_t>() > MaxStepTicks) {
        Refuse(response, 400,
               "ticks must be a whole number from 1 to " + std::to_string(MaxStepTicks));
        return;
    }
    std::lock_guard lock(mutex_);
    if (!host_) {
        Refuse(response, 503, "no module loaded (" + load_error_ + ")");
        return;
    }
    CatchUp();
    for (int64_t tick = 0; tick < ticks.get<int64_t>(); ++tick) {
        Pass();
    }
    Reply(response, 200, {{"tick", host_->tick()}, {"passes", passes_}});
}

}  // namespace ehsi::serve
