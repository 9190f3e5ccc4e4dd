// A bounded load on the bench server over loopback: several clients send the page's mix of
// requests, with a few bad ones, for two identical rounds; none may fail, and the second round may
// leave the process no larger than the first. EHSI_LOAD_ROUNDS_OF=N sets the requests per client
// and round for a longer run.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draw/render.h"
#include "serve/server.h"
#include "tests/support/live_heap.h"

// Under AddressSanitizer, freed memory is held back (256 MB of it) to catch late uses; the process
// would grow by that over the rounds. Use after free is the other tests' business.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}

namespace ehsi::serve {
namespace {

using json = nlohmann::json;

// Cairo and fontconfig keep font caches for the life of the process; freed last, so that the leak
// checker stays quiet.
class FontCaches : public ::testing::Environment {
  public:
    void TearDown() override { draw::ReleaseFontCaches(); }
};
const ::testing::Environment* const font_caches =
    ::testing::AddGlobalTestEnvironment(new FontCaches);

constexpr size_t Clients = 4;
constexpr size_t RequestsPerClient = 350;  // per round
// How much larger the process may be after the second round than after the first: the live heap
// stays put, and the resident size may move by what the allocators keep in hand (about 0.2 MB with
// the C library's; 2 to 4 MB under AddressSanitizer, whose per-thread caches fill slowly).
constexpr double AllowedHeapGrowthMegabytes = 1.0;
constexpr double AllowedResidentGrowthMegabytes = 8.0;

// One request of the mix and the status it should get; the bad ones are expected to be refused.
struct LoadRequest {
    const char* method;
    const char* path;
    const char* body;  // null for a GET; "%d" takes the request's number
    int status;
};

constexpr LoadRequest Mix[] = {
    {.method = "GET", .path = "/api/state", .body = nullptr, .status = 200},
    {.method = "GET", .path = "/frame.png?size=200", .body = nullptr, .status = 200},
    {.method = "POST",
     .path = "/api/set",
     .body = R"({"name":"Heading","value":%d})",
     .status = 200},
    {.method = "POST",
     .path = "/api/set",
     .body = R"({"name":"Nav1Ident","value":"W%d"})",
     .status = 200},
    {.method = "POST", .path = "/api/click", .body = R"({"control":"NAV"})", .status = 200},
    {.method = "POST",
     .path = "/api/failure",
     .body = R"({"key":21,"active":true})",
     .status = 200},
    {.method = "POST",
     .path = "/api/failure",
     .body = R"({"key":21,"active":false})",
     .status = 200},
    {.method = "POST", .path = "/api/step", .body = R"({"ticks":2})", .status = 200},
    {.method = "GET", .path = "/", .body = nullptr, .status = 200},
    {.method = "GET", .path = "/main.js", .body = nullptr, .status = 200},
    {.method = "GET", .path = "/api/info", .body = nullptr, .status = 200},
    {.method = "GET", .path = "/nothing/here", .body = nullptr, .status = 404},
    {.method = "GET", .path = "/%ff", .body = nullptr, .status = 404},
    {.method = "GET", .path = "/frame.png?size=1", .body = nullptr, .status = 400},
    {.method = "POST", .path = "/api/set", .body = "{not json", .status = 400},
    {.method = "POST", .path = "/api/step", .body = R"({"ticks":0})", .status = 400},
};

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct Round {
    size_t requests = 0;
    size_t errors = 0;
    double p50 = 0.0;  // milliseconds
    double p99 = 0.0;
    double resident = 0.0;  // megabytes, after the round
    double heap = 0.0;      // megabytes allocated and not freed, after the round
};

// One client's share of a round: its latencies in milliseconds; the failures counted.
std::vector<double> RunClient(int port, size_t client, size_t requests,
                              std::atomic<size_t>* errors) {
    httplib::Client http(BenchAddress, port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);  // as a browser's
    http.set_connection_timeout(5);
    http.set_read_timeout(10);
    std::vector<double> latencies;
    for (size_t i = 0; i < requests; ++i) {
        const LoadRequest& request = Mix[(client * 5 + i) % std::size(Mix)];
        char body[128] = "";
        if (request.body) {
            std::snprintf(body, sizeof body, request.body, static_cast<int>(i % 360));
        }
        const auto asked = std::chrono::steady_clock::now();
        const httplib::Result result = request.body
                                           ? http.Post(request.path, body, "application/json")
                                           : http.Get(request.path);
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked)
                .count());
        if (!result || result->status != request.status) {
            ++*errors;
            std::fprintf(stderr, "%s %s: %s\n", request.method, request.path,
                         result ? std::to_string(result->status).c_str()
                                : httplib::to_string(result.error()).c_str());
        }
    }
    return latencies;
}

Round RunRound(int port, size_t requests_per_client) {
    std::atomic<size_t> errors = 0;
    std::vector<std::vector<double>> latencies(Clients);
    std::vector<std::thread> clients;
    for (size_t c = 0; c < Clients; ++c) {
        clients.emplace_back(
            [&, c] { latencies[c] = RunClient(port, c, requests_per_client, &errors); });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    std::vector<double> all;
    for (const std::vector<double>& some : latencies) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end());
    Round round;
    round.requests = all.size();
    round.errors = errors;
    round.p50 = all.empty() ? 0.0 : all[all.size() / 2];
    round.p99 = all.empty() ? 0.0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    round.resident = ResidentMegabytes();
    round.heap = static_cast<double>(test::LiveHeapBytes()) / 1048576.0;
    return round;
}

// Runs the mix once on every worker: each holds a kept-alive connection while the others get
// theirs. A worker's first requests cost it its stack and its allocator caches (under the
// sanitizer, its shadow stack too), which the rounds should not count as growth.
void WarmEveryWorker(int port) {
    std::vector<std::unique_ptr<httplib::Client>> connections;
    for (size_t i = 0; i < BenchLimits.workers; ++i) {
        connections.push_back(std::make_unique<httplib::Client>(BenchAddress, port));
        connections.back()->set_keep_alive(true);
        connections.back()->set_tcp_nodelay(true);
    }
    for (const LoadRequest& request : Mix) {
        for (const std::unique_ptr<httplib::Client>& connection : connections) {
            request.body ? connection->Post(request.path, R"({"ticks":1})", "application/json")
                         : connection->Get(request.path);
        }
    }
}

size_t RequestsPerRound() {
    const char* asked = std::getenv("EHSI_LOAD_ROUNDS_OF");
    const long value = asked ? std::strtol(asked, nullptr, 10) : 0;
    return value > 0 ? static_cast<size_t>(value) : RequestsPerClient;
}

TEST(ServeLoadTest, TwoRoundsOfMixedRequestsFailNoneAndGrowNothing) {
    BenchOptions options;
    options.module = EHSI_MODULE_PATH;
    options.art = EHSI_ART_DIR;
    std::string error;
    std::unique_ptr<BenchServer> server = BenchServer::Create(options, &error);
    ASSERT_TRUE(server) << error;
    const int port = server->Bind(0, &error);
    ASSERT_GT(port, 0) << error;
    std::thread listener([&] { server->Listen(); });

    const double before = ResidentMegabytes();
    WarmEveryWorker(port);
    const double warm = ResidentMegabytes();
    const size_t requests = RequestsPerRound();
    // A first round fills the allocators' per-thread caches (every worker and frame size has
    // been met once); the two measured rounds after it must then hold their size.
    RunRound(port, requests);
    const Round first = RunRound(port, requests);
    const Round second = RunRound(port, requests);
    server->Stop();
    listener.join();

    std::printf("resident before the load: %.1f MB, after warming the workers: %.1f MB\n", before,
                warm);
    for (const Round* round : {&first, &second}) {
        std::printf(
            "round %d: %zu requests, %zu errors, p50 %.2f ms, p99 %.2f ms, resident after "
            "%.1f MB, heap %.1f MB\n",
            round == &first ? 1 : 2, round->requests, round->errors, round->p50, round->p99,
            round->resident, round->heap);
    }
    EXPECT_EQ(first.errors + second.errors, 0u);
    EXPECT_EQ(first.requests, Clients * requests);
    EXPECT_LT(second.heap, first.heap + AllowedHeapGrowthMegabytes);
    EXPECT_LT(second.resident, first.resident + AllowedResidentGrowthMegabytes);
}

}  // namespace
}  // namespace ehsi::serve
