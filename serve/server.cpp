// The bench page's HTTP layer: who may ask, the table of routes over the bench's calls, the page's
// files, and the gauge's picture drawn and encoded off the bench's lock.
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
#include "serve/assets.h"
#include "serve/gzip_stream.h"
#include "serve/http_reply.h"

namespace ehsi::serve {

namespace {

using json = nlohmann::ordered_json;
using http::ParseBody;
using http::Refuse;
using http::Reply;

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

// Whether a request that changes the bench comes from the bench's own page, or from no page at
// all (curl, the tests): a browser names the page's origin in Origin and says in Sec-Fetch-Site
// whether it is the same site; another site's page is refused whatever its content type, rather
// than by the accident of a 415 or an unanswered preflight.
bool SameOrigin(const httplib::Request& request) {
    if (request.has_header("Sec-Fetch-Site")) {
        const std::string site = request.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none") {
            return false;
        }
    }
    if (request.has_header("Origin")) {
        return request.get_header_value("Origin") == "http://" + request.get_header_value("Host");
    }
    return true;
}

// What is wrong with how the request says where its body ends, or nothing: its Content-Length
// must be one whole number of bytes, given once (two that differ leave the body's end in doubt).
std::string FramingFault(const httplib::Request& request) {
    const size_t given = request.get_header_value_count("Content-Length");
    if (given == 0) {
        return {};
    }
    if (given > 1) {
        return "Content-Length is given " + std::to_string(given) + " times";
    }
    const std::string text = request.get_header_value("Content-Length");
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return "Content-Length must be a whole number of bytes";
    }
    return {};
}

// Whether the client takes a gzip-coded answer (and has not refused it with a weight of 0).
bool AcceptsGzip(const httplib::Request& request) {
    std::string accepted = request.get_header_value("Accept-Encoding");
    std::erase(accepted, ' ');
    for (size_t at = 0; at < accepted.size();) {
        const size_t end = std::min(accepted.find(',', at), accepted.size());
        const std::string_view coding = std::string_view(accepted).substr(at, end - at);
        if (coding == "gzip" ||
            (coding.starts_with("gzip;q=") &&
             coding.substr(7).find_first_not_of("0.") != std::string_view::npos)) {
            return true;
        }
        at = end + 1;
    }
    return false;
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
        request.headers.erase("Range");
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
        if (const std::string why = FramingFault(request); !why.empty()) {
            Refuse(response, 400, why);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method != "GET" && request.method != "HEAD" && !SameOrigin(request)) {
            Refuse(response, 403,
                   "requests that change the bench are taken only from its own page (Origin " +
                       request.get_header_value("Origin") + ", Sec-Fetch-Site " +
                       request.get_header_value("Sec-Fetch-Site") + ")");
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
            // The library reads the Range header before anything of ours sees the request, and
            // refuses one it cannot read (416) with the ranges it read so far in force, which
            // would cut the refusal itself: the answer goes whole. (The request is the library's
            // own, not const; only this handler's view of it is.)
            const_cast<httplib::Request&>(request).ranges.clear();
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            Guarded(response, [&] {
                Refuse(response, response.status,
                       response.status == 404
                           ? "no such address: " + request.method + " " + request.path
                       : response.status == 416
                           ? "the Range header cannot be read: " +
                                 request.get_header_value("Range").substr(0, 80)
                           : "the request was refused (" + std::to_string(response.status) + ")");
            });
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
            Refuse(response, 500, "internal error: " + Explain(thrown));
        });
}

// The page's API: what each address needs of the bench and which of its calls answers it. A row
// that needs a module is refused with the one 503 in Bench::Call; GETs change nothing, POSTs are
// the state-changing requests the origin check guards.
struct ApiRoute {
    const char* method;
    const char* path;
    Needs needs;
    Bench::Handler handler;
};

const ApiRoute ApiRoutes[] = {
    {.method = "GET", .path = "/api/info", .needs = Needs::Nothing, .handler = &Bench::Info},
    {.method = "GET", .path = "/api/state", .needs = Needs::Module, .handler = &Bench::State},
    {.method = "GET",
     .path = "/api/reference",
     .needs = Needs::Nothing,
     .handler = &Bench::Reference},
    {.method = "POST", .path = "/api/set", .needs = Needs::Module, .handler = &Bench::Set},
    {.method = "POST", .path = "/api/click", .needs = Needs::Module, .handler = &Bench::Click},
    {.method = "POST", .path = "/api/failure", .needs = Needs::Module, .handler = &Bench::Failure},
    {.method = "POST", .path = "/api/reset", .needs = Needs::Nothing, .handler = &Bench::Reset},
    {.method = "POST", .path = "/api/pause", .needs = Needs::CatchUp, .handler = &Bench::Pause},
    {.method = "POST", .path = "/api/step", .needs = Needs::Module, .handler = &Bench::Step},
    {.method = "POST", .path = "/api/fly", .needs = Needs::CatchUp, .handler = &Bench::Fly},
    {.method = "POST", .path = "/api/release", .needs = Needs::CatchUp, .handler = &Bench::Release},
    {.method = "POST", .path = "/api/seek", .needs = Needs::CatchUp, .handler = &Bench::Seek},
};

constexpr const char* FramePath = "/frame.png";
constexpr const char* EventsPath = "/api/events";

// The Content-Type of a page's file by its name's ending, as the built-in files are typed; empty
// for an ending the page has no file of.
std::string AssetType(std::string_view name) {
    const size_t dot = name.rfind('.');
    for (size_t i = 0; dot != std::string_view::npos && i < WebAssetCount; ++i) {
        if (std::string_view(WebAssets[i].path).ends_with(name.substr(dot))) {
            return WebAssets[i].type;
        }
    }
    return {};
}

// A file of the page's folder by its address: a plain name of letters, digits, '-', '_' and one
// dot, so that no address reaches outside the folder.
std::optional<std::string> ReadPageFile(const std::string& folder, std::string_view name) {
    if (name.empty() || name.front() == '.' ||
        name.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
            std::string_view::npos ||
        std::count(name.begin(), name.end(), '.') != 1) {
        return std::nullopt;
    }
    std::FILE* file = std::fopen((folder + "/" + std::string(name)).c_str(), "rb");
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}

void Send(httplib::Response& response, const Answer& answer) {
    Reply(response, answer.status, answer.body);
}

}  // namespace

std::unique_ptr<BenchServer> BenchServer::Create(const BenchOptions& options, std::string* error) {
    std::unique_ptr<Bench> bench = Bench::Create(options, error);
    if (!bench) {
        return nullptr;
    }
    return std::unique_ptr<BenchServer>(new BenchServer(std::move(bench), options));
}

BenchServer::BenchServer(std::unique_ptr<Bench> bench, const BenchOptions& options)
    : bench_(std::move(bench)), artwork_(options.art), renderer_(artwork_), web_(options.web) {
    Routes();
}

BenchServer::~BenchServer() {
    Stop();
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
    {
        std::lock_guard lock(flying_);
        if (!stop_flying_ && !flier_.joinable()) {
            flier_ = std::thread([this] { Fly(); });
        }
    }
    const bool served = !stop_requested_ && http_.listen_after_bind();
    listen_returned_ = true;
    return served;
}

void BenchServer::Serve(int socket) {
    http_.Serve(socket);
}

void BenchServer::Stop() {
    stop_requested_ = true;
    bench_->EndStreams();
    // A Listen() that has begun but is not yet accepting would miss a stop now: wait for it.
    for (int wait = 0; wait < 500 && listen_called_ && !listen_returned_ && !http_.is_running();
         ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    http_.stop();
    {
        std::lock_guard lock(flying_);
        stop_flying_ = true;
    }
    landed_.notify_all();
    if (flier_.joinable()) {
        flier_.join();
    }
}

// Each pass runs when it falls due, not a period after the last one ran: a wait of a fixed period
// from whenever the thread woke would leave passes up to two periods apart, and a click's effect
// that long in coming.
void BenchServer::Fly() {
    std::unique_lock lock(flying_);
    std::chrono::nanoseconds wait = Bench::Period;
    while (!landed_.wait_for(lock, wait, [this] { return stop_flying_; })) {
        lock.unlock();
        try {
            wait = bench_->Live();
        } catch (...) {
            // A clock or pass that fails here fails the next request too, which says why.
            wait = Bench::Period;
        }
        lock.lock();
    }
}

std::vector<BenchRoute> BenchServer::Addresses() {
    std::vector<BenchRoute> routes = {{.method = "GET", .path = "/"}};
    for (size_t i = 0; i < WebAssetCount; ++i) {
        routes.push_back({.method = "GET", .path = WebAssets[i].path});
    }
    routes.push_back({.method = "GET", .path = FramePath});
    routes.push_back({.method = "GET", .path = EventsPath});
    for (const ApiRoute& route : ApiRoutes) {
        routes.push_back({.method = route.method, .path = route.path});
    }
    return routes;
}

void BenchServer::Routes() {
    Guard(http_);
    const auto page = [this](const httplib::Request& request, httplib::Response& response) {
        Guarded(response, [&] { Page(request, response); });
    };
    http_.Get("/", page);
    for (size_t i = 0; i < WebAssetCount; ++i) {
        http_.Get(WebAssets[i].path, page);
    }
    http_.Get(EventsPath, [this](const httplib::Request& request, httplib::Response& response) {
        Guarded(response, [&] { Events(request, response); });
    });
    http_.Get(FramePath, [this](const httplib::Request& request, httplib::Response& response) {
        Guarded(response, [&] { Frame(request, response); });
    });
    for (const ApiRoute& route : ApiRoutes) {
        if (std::string_view(route.method) == "GET") {
            http_.Get(route.path,
                      [this, &route](const httplib::Request& request, httplib::Response& response) {
                          Guarded(response, [&] {
                              // A GET's query, one text a name, is its handler's body.
                              json query = json::object();
                              for (const auto& [name, value] : request.params) {
                                  query[name] = value;
                              }
                              Send(response, bench_->Call(route.needs, route.handler, query));
                          });
                      });
            continue;
        }
        // The body is read here, against the limit, rather than by the library, which would
        // read a chunked body whole.
        http_.Post(route.path, [this, &route](const httplib::Request&, httplib::Response& response,
                                              const httplib::ContentReader& content) {
            Guarded(response, [&] {
                const std::optional<std::string> text = ReadBody(content, response);
                const std::optional<json> body = text ? ParseBody(*text, response) : std::nullopt;
                if (body) {
                    Send(response, bench_->Call(route.needs, route.handler, *body));
                }
            });
        });
    }
    // Any other file of the page's folder, last: the routes above match first, so that a name
    // such as /frame.png is never looked for in the folder.
    if (!web_.empty()) {
        http_.Get(R"(/[A-Za-z0-9_-]+\.[a-z]+)", page);
    }
}

void BenchServer::Page(const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", "no-cache");
    if (web_.empty()) {
        const WebAsset* asset = FindAsset(request.path);
        response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
        return;
    }
    const std::string_view name = request.path == "/" ? std::string_view("index.html")
                                                      : std::string_view(request.path).substr(1);
    const std::string type = AssetType(name);
    std::optional<std::string> bytes = type.empty() ? std::nullopt : ReadPageFile(web_, name);
    if (!bytes) {
        Refuse(response, 404, "no such file in " + web_ + ": " + std::string(name));
        return;
    }
    response.set_content(std::move(*bytes), type);
}

// The state pushed to a page: the whole state first, then what changed, at most once a pass (see
// Bench::NextEvent). The stream holds its worker while the page is open and ends when the page
// has gone (found out between events, or by a heartbeat write that fails) or the server stops. A
// connection handed in by this process gets the first event and the end, since its client reads
// until the answer ends. A client that takes gzip gets the stream compressed, each event flushed
// whole: the names and numbers that recur from pass to pass then cost a few bytes.
void BenchServer::Events(const httplib::Request& request, httplib::Response& response) {
    if (++streams_ > MaxStreams) {
        --streams_;
        response.set_header("Retry-After", "1");
        Refuse(response, 503,
               "the server has " + std::to_string(MaxStreams) +
                   " event streams open already: close a page");
        return;
    }
    struct Stream {
        StateStream state;
        Clock::time_point last_write = Clock::now();
        bool first = true;
        bool ended = false;
        std::unique_ptr<GzipStream> gzip;
    };
    auto stream = std::make_shared<Stream>();
    if (AcceptsGzip(request)) {
        stream->gzip = std::make_unique<GzipStream>();
        response.set_header("Content-Encoding", "gzip");
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink& sink) {
            if (stream->ended || BoundedServer::PeerGone()) {
                return false;
            }
            // A short wait, so that a page that has gone is found out soon.
            const std::optional<std::string> event =
                bench_->NextEvent(&stream->state, std::chrono::milliseconds(250));
            if (!event) {
                return false;
            }
            // The first event tells the browser to come back within a second should the stream break.
            std::string text = stream->first && !event->empty() ? "retry: 1000\n" + *event : *event;
            stream->first = stream->first && event->empty();
            if (text.empty()) {
                if (Clock::now() - stream->last_write < StreamHeartbeat) {
                    return true;
                }
                text = ": still here\n\n";
            }
            stream->ended = BoundedServer::Handed();
            stream->last_write = Clock::now();
            BoundedServer::RenewAnswerTime();
            if (stream->gzip) {
                text = stream->gzip->Piece(text);
            }
            if (text.empty() || !sink.write(text.data(), text.size())) {
                return false;
            }
            if (stream->ended) {
                sink.done();
            }
            return true;
        },
        [this](bool) { --streams_; });
}

// A frame is named by what it shows at its size: a page that has the frame already gets a 304 and
// nothing is drawn, so a still gauge costs no drawing at any size. The view is taken under the
// bench's lock; drawing and encoding run outside it, one frame at a time, and a request whose
// client has gone by its turn draws nothing.
void BenchServer::Frame(const httplib::Request& request, httplib::Response& response) {
    const std::optional<int> size = FrameSize(request, response);
    if (!size) {
        return;
    }
    // A client that asked and went at once (a flood of them, or a page scrolled away) costs no
    // more than its reading: not the bench's lock, which taking its view would need.
    if (BoundedServer::PeerGone()) {
        Refuse(response, 503, "the client has gone");
        return;
    }
    struct Waiting {
        std::atomic<int>& count;
        ~Waiting() { --count; }
    } waiting{frames_waiting_};
    if (++frames_waiting_ > MaxFramesWaiting) {
        response.set_header("Retry-After", "1");
        Refuse(response, 503,
               "the server is drawing " + std::to_string(MaxFramesWaiting) +
                   " frames already: ask again");
        return;
    }
    FrameWork work;
    if (const std::optional<Answer> answer =
            bench_->TakeFrame(*size, request.get_header_value("If-None-Match"), &work)) {
        if (answer->status == 304) {
            response.status = 304;
            response.set_header("ETag", work.tag);
        } else {
            Send(response, *answer);
        }
        return;
    }
    std::unique_lock lock(drawing_, std::defer_lock);
    if (work.png.empty()) {
        lock.lock();
        if (BoundedServer::PeerGone()) {
            Refuse(response, 503, "the client has gone");
            return;
        }
    }
    if (work.png.empty() && !bench_->KeptFrame(work.tag, &work.png)) {
        std::string error;
        bool encoded = false;
        {
            const draw::Frame frame = renderer_.Draw(work.view, work.design, *size);
            encoded = frame.surface() &&
                      draw::EncodeSurfacePng(frame.surface(), draw::FastPngLevel,
                                             draw::PngAlpha::OverBlack, &work.png, &error);
        }
        work.module.reset();  // the module a reload replaced goes once its last frame is drawn
        if (!encoded) {
            Refuse(response, 500, "the frame could not be drawn: " + error);
            return;
        }
        bench_->KeepFrame(work.tag, work.png);
    }
    response.set_header("Cache-Control", "no-store");
    response.set_header("ETag", work.tag);
    response.set_content(std::move(work.png), "image/png");
}

}  // namespace ehsi::serve
