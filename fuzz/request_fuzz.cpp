// libFuzzer target: the bench server's request handling, from the bytes on the connection through
// its limits, the library's parsing and routing, to every handler over a loaded module and a world
// (or a scenario). The server is started as `ehsi serve` starts one, and each input meets it as its
// own reset leaves it. Every answer must be well formed, no input may earn a 5xx, every refusal
// says why in JSON, and the server must still answer its state afterwards.
//
// An input is a mode byte, then what goes down the connection.
//   mode bit 0: the bench plays a scenario instead of flying its world
//   mode bit 1: the rest is sent as it is, for the parser
//   otherwise the rest is a list of requests that the target frames (fuzz/request_framing.h)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include <nlohmann/json.hpp>

#include "fuzz/bench_client.h"
#include "fuzz/byte_reader.h"
#include "fuzz/gauge_watch.h"
#include "fuzz/request_framing.h"
#include "serve/server.h"

namespace ehsi::fuzz {
namespace {

using serve::BenchRoute;
using serve::BenchServer;

constexpr uint8_t ScenarioMode = 0x01;
constexpr uint8_t RawMode = 0x02;

// The most requests one input frames, so that every input stays quick.
constexpr size_t MaxRequests = 12;
// The bench's clock moves this much at every reading: about a pass per request.
constexpr std::chrono::milliseconds ClockStep{50};

// A short scenario with host failures, for the scenario's routes (seek) and its passes.
constexpr const char* Scenario = EHSI_SOURCE_DIR "/scenarios/loss_of_signal.toml";

// Puts a bench back as it started: the module loaded afresh, the world or the scenario from its
// start, nothing held, the clock running. What it keeps are its caches: the bitmaps, the surfaces
// drawn from them, and the last frame.
constexpr std::string_view ResetRequests =
    "POST /api/reset HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Content-Length: 2\r\n\r\n{}"
    "POST /api/pause HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Content-Length: 16\r\nConnection: close\r\n\r\n{\"paused\":false}";

std::unique_ptr<BenchServer> StartBench(bool scenario) {
    serve::BenchOptions options;
    options.module = EHSI_SERVED_MODULE;
    options.art = EHSI_ART_DIR;
    options.scenario = scenario ? Scenario : "";
    options.now = [readings = std::make_shared<int64_t>(0)] {
        return BenchServer::Clock::time_point(ClockStep * ++*readings);
    };
    std::string error;
    std::unique_ptr<BenchServer> server = BenchServer::Create(options, &error);
    if (!server) {
        std::fprintf(stderr, "fuzz: the bench server does not start: %s\n", error.c_str());
        std::abort();
    }
    return server;
}

// The bench the input asks for, as a reset leaves it. One host may hold the module at a time, so
// one bench runs at a time: it is kept while the inputs ask for its kind, and reset for each.
BenchServer& ResetBench(bool scenario) {
    static std::unique_ptr<BenchServer> bench;
    static bool playing = false;
    if (!bench || playing != scenario) {
        bench.reset();
        bench = StartBench(scenario);
        playing = scenario;
        return *bench;
    }
    std::string why;
    const std::optional<std::vector<Answer>> answers =
        SplitAnswers(Exchange(*bench, ResetRequests), &why);
    if (!answers || answers->size() != 2 || (*answers)[0].status != 200 ||
        (*answers)[1].status != 200) {
        Broken("the bench does not reset");
    }
    return *bench;
}

// An answer as the server must give it to any request: no 5xx, a body that decodes, JSON that
// parses wherever it says JSON (never cut to a byte range), and a refusal that says why.
void CheckAnswer(const Answer& answer) {
    const std::string status = std::to_string(answer.status);
    if (answer.status >= 500) {
        Broken("an answer of " + status + ": " + answer.body.substr(0, 400));
    }
    if (answer.bodiless) {
        return;
    }
    std::string why;
    const std::optional<std::string> body = DecodedBody(answer, &why);
    if (!body) {
        Broken("an answer of " + status + " with " + why);
    }
    const bool json = answer.Header("Content-Type").value_or("").starts_with("application/json");
    if (answer.status >= 400 && !json) {
        Broken("a refusal (" + status + ") that is not JSON: " + body->substr(0, 400));
    }
    if (!json) {
        return;
    }
    const nlohmann::json parsed = nlohmann::json::parse(*body, nullptr, false);
    if (parsed.is_discarded()) {
        Broken("an answer of " + status + " that is not JSON: " + body->substr(0, 400));
    }
    if (answer.status >= 400 &&
        !(parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())) {
        Broken("a refusal (" + status + ") that does not say why: " + body->substr(0, 400));
    }
}

void CheckAnswers(const std::string& received, size_t framed) {
    std::string why;
    const std::optional<std::vector<Answer>> answers = SplitAnswers(received, &why);
    if (!answers) {
        Broken("the server sent what is not a series of answers: " + why);
    }
    if (framed > 0 && answers->empty()) {
        Broken("a request framed as a client frames it got no answer");
    }
    for (const Answer& answer : *answers) {
        CheckAnswer(answer);
    }
}

// Whatever the input did, the server answers its state on the next connection.
void CheckStillServes(BenchServer& server) {
    const std::string received =
        Exchange(server, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::string why;
    const std::optional<std::vector<Answer>> answers = SplitAnswers(received, &why);
    if (!answers || answers->size() != 1 || (*answers)[0].status != 200) {
        Broken("after the input the state does not answer 200: " + received.substr(0, 400));
    }
    const nlohmann::json state = nlohmann::json::parse((*answers)[0].body, nullptr, false);
    if (!state.is_object() || !state.contains("tick") || !state["tick"].is_number()) {
        Broken("after the input the state is not a JSON object with the tick");
    }
}

void Run(const uint8_t* data, size_t size) {
    static const std::vector<BenchRoute> routes = BenchServer::Addresses();
    ByteReader in(data, size);
    const uint8_t mode = in.Byte();
    BenchServer& server = ResetBench(mode & ScenarioMode);
    std::string bytes;
    size_t framed = 0;
    if (mode & RawMode) {
        bytes = in.Rest();
    } else {
        for (; !in.empty() && framed < MaxRequests; ++framed) {
            bytes += FrameRequest(in, routes);
        }
    }
    CheckAnswers(Exchange(server, bytes), framed);
    CheckStillServes(server);
}

}  // namespace
}  // namespace ehsi::fuzz

// Cairo and fontconfig set up their font caches at the first frame drawn, and fontconfig loses a
// few blocks doing so: drawn here, unwatched by the leak checker, they are the process's for the
// whole run and no input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __lsan_disable();
    ehsi::fuzz::Exchange(ehsi::fuzz::ResetBench(false),
                         "GET /frame.png HTTP/1.1\r\nConnection: close\r\n\r\n");
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ehsi::fuzz::Run(data, size);
    return 0;
}
