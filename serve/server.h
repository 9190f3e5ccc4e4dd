// The bench page's server: a thin HTTP layer over the bench (bench.h), a table of routes whose rows
// say what each needs, the page's files and the gauge's picture drawn off the bench's lock; used by
// `ehsi serve` and its tests.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "draw/render.h"
#include "serve/bench.h"
#include "serve/bounded_server.h"

namespace ehsi::serve {

// The server answers on the loopback address only: the bench is for the person at the machine.
inline constexpr const char* BenchAddress = "127.0.0.1";
inline constexpr int DefaultBenchPort = 8207;

// What one connection may ask of the bench. The page's requests are small and cross the loopback
// network whole within milliseconds: these leave it ample room and cut off whatever else comes.
// Every open connection holds a worker, a browser keeps a few open, and a client that sends slowly
// or not at all holds one for at most idle + request_time. The system's backlog is deep: a full
// one drops a new client's connection, which then tries again only a second later, while one
// that waits in the backlog behind a flood of clients that have gone is reached within
// milliseconds, since each of those costs a worker no more than reading its request.
inline constexpr ConnectionLimits BenchLimits = {
    .idle = std::chrono::seconds(2),
    .request_time = std::chrono::seconds(3),
    .response_time = std::chrono::seconds(5),
    .body_bytes = 64 * 1024,
    .header_bytes = 16 * 1024,
    .ranges = 1,
    .requests = 100,
    .workers = 32,
    .queued = 64,
    .backlog = 1024,
    .linger_bytes = 256 * 1024,
    .linger_time = std::chrono::milliseconds(500),
};

// The most frame requests drawing or waiting to draw at once: two for each of two pages. One more
// is answered 503 at once, so that frames never hold the workers that other requests need.
inline constexpr int MaxFramesWaiting = 4;

// The most event streams open at once: one for each page, and room for a few more. One more is
// answered 503, so that streams, which hold a worker each for as long as their page is open, never
// take the workers that other requests need.
inline constexpr int MaxStreams = 12;
// A stream with nothing to say for this long sends a comment line, so that a page that has gone is
// found out (its write fails) even while the bench stands paused.
inline constexpr std::chrono::seconds StreamHeartbeat{10};

// An address the bench answers, and the method it answers there.
struct BenchRoute {
    const char* method;  // "GET" or "POST"
    const char* path;
};

class BenchServer {
  public:
    using Clock = std::chrono::steady_clock;

    // The bench (its module loaded, the scenario or the world set up, the first pass run) behind
    // the HTTP layer; null, and says why, on failure.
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
    BenchServer(std::unique_ptr<Bench> bench, const BenchOptions& options);

    void Routes();
    void Frame(const httplib::Request& request, httplib::Response& response);
    void Events(const httplib::Request& request, httplib::Response& response);
    // The page's file at the address, from the folder the options name or the built-in copies.
    void Page(const httplib::Request& request, httplib::Response& response);
    // Passes run on the clock while the server listens, so the world flies with no page asking.
    void Fly();

    std::unique_ptr<Bench> bench_;
    draw::Artwork artwork_;
    std::mutex drawing_;  // one renderer, its pixels reused: one frame drawn at a time
    draw::Renderer renderer_;
    std::atomic<int> frames_waiting_ = 0;  // frame requests drawing or waiting to draw
    std::atomic<int> streams_ = 0;         // event streams open
    const std::string web_;                // the page's files, when not the built-in copies

    std::mutex flying_;
    std::condition_variable landed_;
    bool stop_flying_ = false;
    std::thread flier_;

    BoundedServer http_{BenchLimits};
    std::atomic<bool> listen_called_ = false;
    std::atomic<bool> stop_requested_ = false;
    std::atomic<bool> listen_returned_ = false;
};

}  // namespace ehsi::serve
