// The bench page's server: one host substitute run on the wall clock and driven over HTTP, with the page, the gauge's picture and its state; used by `ehsi serve` and its tests.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "draw/render.h"
#include "flight/scenario.h"
#include "host/view.h"
#include "serve/bounded_server.h"
#include "serve/cockpit.h"
#include "serve/reload.h"

namespace ehsi::serve {

// The server answers on the loopback address only: the bench is for the person at the machine.
inline constexpr const char* BenchAddress = "127.0.0.1";
inline constexpr int DefaultBenchPort = 8207;

// The most update passes one request runs to catch up with the clock: two seconds' worth. After a
// longer idle the simulation skips the rest instead of running them all at once.
inline constexpr uint64_t MaxCatchUpPasses = 36;
// The most ticks one step request runs: a minute of simulated time.
inline constexpr int64_t MaxStepTicks = 1080;
// Frame sizes a request may ask for, in pixels square.
inline constexpr int SmallestFrame = 16;
inline constexpr int LargestFrame = 2048;
// The key events and scenario notes the state keeps for the page.
inline constexpr size_t LogLength = 40;

// What one connection may ask of the bench. The page's requests are small and cross the loopback
// network whole within milliseconds: these leave it ample room and cut off whatever else comes.
// Every open connection holds a worker, a browser keeps a few open, and a client that sends slowly
// or not at all holds one for at most idle + request_time.
inline constexpr ConnectionLimits BenchLimits = {
    .idle = std::chrono::seconds(2),
    .request_time = std::chrono::seconds(3),
    .response_time = std::chrono::seconds(5),
    .body_bytes = 64 * 1024,
    .header_bytes = 16 * 1024,
    .ranges = 1,
    .requests = 100,
    .workers = 32,
    .backlog = 64,
    .linger_bytes = 256 * 1024,
    .linger_time = std::chrono::milliseconds(500),
};

// An address the bench answers, and the method it answers there.
struct BenchRoute {
    const char* method;  // "GET" or "POST"
    const char* path;
};

struct BenchOptions {
    std::string module;    // the native module
    std::string art;       // the folder of bitmaps
    std::string scenario;  // a scenario to play from the start; empty to fly the world
    std::string world;     // a TOML file whose [world] table the bench flies; empty for its own
    // Reload the module when its file changes, at the next pass boundary.
    bool watch_module = true;
    // The wall clock; tests put a clock of their own here.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

class BenchServer {
  public:
    using Clock = std::chrono::steady_clock;

    // Loads the module (and the scenario) and runs the first pass; null, and says why, on failure.
    static std::unique_ptr<BenchServer> Create(const BenchOptions& options, std::string* error);
    ~BenchServer();

    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // Binds the loopback address at the port (0: any free port) for this server alone. Returns
    // the port, or -1 when it cannot be had ("port N is in use" in *error when another listens).
    int Bind(int port, std::string* error);
    int Bind(int port);
    // Answers requests until Stop(); false when it could not serve.
    bool Listen();
    // Ends Listen() from any thread, also a Listen() that has not got going yet.
    void Stop();
    // Answers one connection on the calling thread, as a worker answers one the listener accepted:
    // for a client in this process that holds the other end of a socket pair.
    void Serve(int socket);

    // Every address the bench answers: the page and its files, then the page's API.
    static std::vector<BenchRoute> Addresses();

  private:
    // A key event the module sent, with the host tick at which it arrived.
    struct LoggedKeyEvent {
        double tick;
        host::KeyEventRecord event;
    };

    explicit BenchServer(BenchOptions options);

    // Everything below the lock runs with mutex_ held.
    // Loads the module afresh and starts the scenario or the world; false, and says why, when
    // the module does not load or the scenario cannot play on it (the gauge then runs on).
    bool Load(std::string* error);
    // The scenario from its start, when the module reacts to every failure it names.
    bool StartScenario(std::string* error);
    void Pass();
    void CatchUp();
    void SweepKeyEvents();
    void Note(std::string text);
    // The cockpit's part (server_cockpit.cpp).
    bool SetUpWorld(std::string* error);
    std::unique_ptr<host::Host> LoadCopy(const std::string& copy, std::string* error);
    void WatchModule();
    void ReloadModule(const std::string& copy);
    void SeekTo(uint64_t tick);
    Json ModuleJson() const;

    // A frame request's part under the lock, which these two take themselves: the tag of what
    // the gauge shows, and its PNG when it is at hand or else the frame to encode; false when the
    // answer (304, 503) is already set. Then the end of the encoding, told to any who wait.
    struct FrameWork {
        std::string tag;
        std::string png;
        draw::Frame frame;
    };
    bool PrepareFrame(int size, const std::string& have, httplib::Response& response,
                      FrameWork* work);
    void FinishFrame(const std::string& tag, const std::string* png);

    // A request's JSON body, parsed where it enters.
    using GetHandler = void (BenchServer::*)(const httplib::Request&, httplib::Response&);
    using PostHandler = void (BenchServer::*)(const Json& body, httplib::Response&);

    // The API's addresses and their handlers.
    template <typename Handler>
    struct Route {
        const char* path;
        Handler handler;
    };
    static const Route<GetHandler> GetRoutes[];
    static const Route<PostHandler> PostRoutes[];

    void Routes();
    void Get(const std::string& path, GetHandler handler);
    void Post(const std::string& path, PostHandler handler);

    void Page(const httplib::Request& request, httplib::Response& response);
    void FramePng(const httplib::Request& request, httplib::Response& response);
    void Info(const httplib::Request& request, httplib::Response& response);
    void State(const httplib::Request& request, httplib::Response& response);
    void Set(const Json& body, httplib::Response& response);
    void ClickRequest(const Json& body, httplib::Response& response);
    void Failure(const Json& body, httplib::Response& response);
    void Reset(const Json& body, httplib::Response& response);
    void Pause(const Json& body, httplib::Response& response);
    void StepRequest(const Json& body, httplib::Response& response);
    void Fly(const Json& body, httplib::Response& response);
    void Release(const Json& body, httplib::Response& response);
    void Seek(const Json& body, httplib::Response& response);
    void Reference(const httplib::Request& request, httplib::Response& response);

    const BenchOptions options_;
    std::optional<flight::Scenario> scenario_;

    std::mutex mutex_;
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<flight::ScenarioRun> run_;  // while the scenario plays
    std::string load_error_;                    // why there is no host after a failed reset
    draw::Artwork artwork_;
    draw::Renderer renderer_;
    std::set<uint32_t> scenario_failures_;  // the scenario's, as last seen
    host::GaugeView view_;                  // what the gauge shows, rebuilt for every state request
    bool paused_ = false;
    Clock::time_point last_;
    double pending_ticks_ = 0.0;  // the part of a tick the clock has run but no pass yet
    uint64_t passes_ = 0;         // since the module was loaded
    uint64_t skipped_ = 0;        // ticks dropped by the catch-up limit
    size_t key_events_seen_ = 0;
    uint64_t key_event_count_ = 0;
    std::deque<LoggedKeyEvent> key_events_;
    std::deque<std::string> notes_;     // what the scenario did, newest last
    std::unique_ptr<Cockpit> cockpit_;  // the world the bench flies; none while a scenario plays
    Holds holds_;                       // the values a person holds, kept across reloads
    ModuleFiles module_files_;
    uint64_t reloads_ = 0;       // live reloads that took
    std::string module_status_;  // what the last reload did, for the page
    bool module_failed_ = false;
    std::string frame_tag_;  // the last frame's ETag, and the PNG it names
    std::string frame_png_;
    std::set<std::string> encoding_;      // the tags of frames being encoded outside the lock
    std::condition_variable frame_done_;  // an encoding has ended

    BoundedServer http_{BenchLimits};
    std::atomic<bool> listen_called_ = false;
    std::atomic<bool> stop_requested_ = false;
    std::atomic<bool> listen_returned_ = false;
};

}  // namespace ehsi::serve
