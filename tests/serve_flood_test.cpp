// The bench server under a flood of requests for its largest frames from clients that give up at
// once: every request of a series from another client (the state, the reference, a POST) is still
// answered, each within a bound far above what it takes even under the sanitizers on a loaded
// machine. A liveness check, not a timing: the figures themselves come from `./ehsi bench --page`.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "draw/render.h"
#include "serve/bench.h"
#include "tests/support/test_bench.h"

namespace ehsi::serve {
namespace {

using Seconds = std::chrono::duration<double>;

// Cairo and fontconfig keep font caches for the life of the process; freed last, so that the leak
// checker stays quiet.
class FontCaches : public ::testing::Environment {
  public:
    void TearDown() override { draw::ReleaseFontCaches(); }
};
const ::testing::Environment* const font_caches =
    ::testing::AddGlobalTestEnvironment(new FontCaches);

constexpr int FloodConnections = 500;  // clients that ask and give up, a fifth before the series
constexpr int FloodThreads = 8;        // clients asking at once
// The bound on every answer of the series. Under AddressSanitizer on a loaded 2-core machine, the
// slowest answer of a series took 10 to 136 ms (six runs), the median 5 to 6 ms; with the
// system's backlog as short as the worker's queue it took just over a second in one run of three:
// the connection, dropped from the full backlog, tried again a second later.
constexpr Seconds AnswerBound{1.0};
constexpr int SeriesLength = 30;
constexpr std::chrono::milliseconds ProbeGap{50};

// A client that asks for the largest frame and gives up at once: it closes its end without reading
// the answer.
void AskAndGiveUp(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, BenchAddress, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        [[maybe_unused]] const ssize_t sent =
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

// One request of the series and what it must be answered.
struct Probe {
    const char* method;
    const char* path;
    const char* body;
};

constexpr Probe Series[] = {
    {.method = "GET", .path = "/api/state", .body = nullptr},
    {.method = "GET", .path = "/api/info", .body = nullptr},
    {.method = "POST", .path = "/api/pause", .body = R"({"paused": false})"},
};

TEST(ServeFloodTest, EveryRequestIsAnsweredWhileGoneClientsAskForTheLargestFrames) {
    BenchOptions options;
    options.module = EHSI_MODULE_PATH;
    options.art = EHSI_ART_DIR;
    TestBench bench;
    ASSERT_NO_FATAL_FAILURE(bench.Start(options));
    const std::string frame = "GET /frame.png?size=" + std::to_string(LargestFrame) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    // Gone clients, several at a time, from the first FloodConnections until the series is done.
    std::atomic<bool> flooding = true;
    std::atomic<int> asked = 0;
    std::vector<std::thread> flooders;
    for (int i = 0; i < FloodThreads; ++i) {
        flooders.emplace_back([&] {
            while (flooding && asked++ < FloodConnections) {
                AskAndGiveUp(bench.port, frame);
            }
        });
    }
    while (asked < FloodConnections / 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<double> took;
    for (int i = 0; i < SeriesLength; ++i) {
        const Probe& probe = Series[i % std::size(Series)];
        // A new connection each time: it waits behind the flood's in the queues.
        httplib::Client client(BenchAddress, bench.port);
        client.set_connection_timeout(10);
        client.set_read_timeout(10);
        const auto started = std::chrono::steady_clock::now();
        const httplib::Result result = probe.body
                                           ? client.Post(probe.path, probe.body, "application/json")
                                           : client.Get(probe.path);
        const Seconds elapsed = std::chrono::steady_clock::now() - started;
        took.push_back(elapsed.count());
        ASSERT_TRUE(result) << probe.method << ' ' << probe.path << ": "
                            << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200) << probe.method << ' ' << probe.path << ": " << result->body;
        EXPECT_LT(elapsed, AnswerBound) << probe.method << ' ' << probe.path;
        std::this_thread::sleep_for(ProbeGap);
    }
    flooding = false;
    for (std::thread& flooder : flooders) {
        flooder.join();
    }

    std::sort(took.begin(), took.end());
    std::printf(
        "%d gone clients asked for %d px frames; the series of %zu: median %.1f ms, "
        "slowest %.1f ms (bound %.0f ms)\n",
        asked.load(), LargestFrame, took.size(), took[took.size() / 2] * 1000, took.back() * 1000,
        AnswerBound.count() * 1000);
    // The bench answers as before once the flood is over.
    const httplib::Result after = bench.client->Get("/api/state");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

}  // namespace
}  // namespace ehsi::serve
