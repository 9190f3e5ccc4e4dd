// Tests of the bench page's server, run in-process on a free loopback port with a clock the tests move; used by CTest.
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "draw/render.h"
#include "serve/server.h"
#include "tests/cases/gauge_cases.h"
#include "tests/support/test_bench.h"

namespace ehsi::serve {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Cairo and fontconfig keep font caches for the life of the process; freed last, so that the leak
// checker stays quiet.
class FontCaches : public ::testing::Environment {
  public:
    void TearDown() override { draw::ReleaseFontCaches(); }
};
const ::testing::Environment* const font_caches =
    ::testing::AddGlobalTestEnvironment(new FontCaches);

BenchOptions Options(std::string module, std::string art, std::string scenario) {
    BenchOptions options;
    options.module = std::move(module);
    options.art = std::move(art);
    options.scenario = std::move(scenario);
    return options;
}

// A client on a socket of its own that sends exactly the bytes a test gives it, for requests that
// no well-behaved client would make.
class RawClient {
  public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }
    // Whether the server has answered or closed within the time.
    bool Readable(std::chrono::milliseconds within) const {
        pollfd watched{.fd = fd_, .events = POLLIN, .revents = 0};
        return ::poll(&watched, 1, static_cast<int>(within.count())) > 0;
    }
    // Sends a chunked body of about `size` bytes, stopping when the server answers; the bytes sent.
    size_t SendChunkedUntilAnswered(size_t size) {
        const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
        size_t sent = 0;
        while (sent < size || sent % chunk.size() != 0) {
            pollfd watched{.fd = fd_, .events = POLLIN | POLLOUT, .revents = 0};
            if (::poll(&watched, 1, 5000) <= 0 || (watched.revents & POLLIN) != 0) {
                return sent;
            }
            const size_t at = sent % chunk.size();
            const ssize_t put =
                ::send(fd_, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0 && errno != EAGAIN) {
                return sent;
            }
            sent += static_cast<size_t>(std::max<ssize_t>(put, 0));
        }
        Send("0\r\n\r\n");
        return sent;
    }
    // What the server sends until it closes the connection or falls silent for the time.
    std::string Receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(5000)) {
        std::string received;
        char buffer[4096];
        while (Readable(quiet)) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                closed_ = true;
                break;
            }
            received.append(buffer, static_cast<size_t>(got));
        }
        return received;
    }
    bool closed() const { return closed_; }

  private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

// The status code of a raw answer, or 0 when none came.
int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

class ServeTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(""); }
    void TearDown() override { Shut(); }

    void Start(const std::string& scenario) {
        BenchOptions options = Options(module_, EHSI_ART_DIR, scenario);
        options.now = [this, clock = bench_.Clock()] {
            switch (clock_fault_.load()) {
                case Fault::Exception:
                    throw std::runtime_error("the clock stopped");
                case Fault::Other:
                    throw 42;
                case Fault::None:
                    break;
            }
            return clock();
        };
        bench_.Start(options);
    }

    void Shut() { bench_.Shut(); }

    void Advance(std::chrono::nanoseconds by) { bench_.Advance(by); }

    json GetJson(const std::string& path, int expected_status = 200) {
        const httplib::Result result = bench_.client->Get(path);
        EXPECT_TRUE(result) << path;
        if (!result) {
            return json();
        }
        EXPECT_EQ(result->status, expected_status) << path << ": " << result->body;
        return json::parse(result->body, nullptr, false);
    }

    // Posts a body and returns the status and the JSON answer.
    std::pair<int, json> Post(const std::string& path, const std::string& body) {
        const httplib::Result result = bench_.client->Post(path, body, "application/json");
        EXPECT_TRUE(result) << path;
        if (!result) {
            return {0, json()};
        }
        return {result->status, json::parse(result->body, nullptr, false)};
    }
    std::pair<int, json> Post(const std::string& path, const json& body) {
        return Post(path, body.dump());
    }
    json PostOk(const std::string& path, const json& body) {
        auto [status, reply] = Post(path, body);
        EXPECT_EQ(status, 200) << path << " " << body.dump() << ": " << reply.dump();
        return reply;
    }

    json State() { return GetJson("/api/state"); }

    // What the tests' clock throws when the server reads it.
    enum class Fault { None, Exception, Other };

    std::string module_ = EHSI_MODULE_PATH;
    std::atomic<Fault> clock_fault_ = Fault::None;
    TestBench bench_;
};

TEST_F(ServeTest, ServesThePageAndItsFiles) {
    const struct {
        const char* path;
        const char* type;
        const char* holds;
    } pages[] = {
        {"/", "text/html", "<canvas id=\"gauge\""},
        {"/index.html", "text/html", "main.js"},
        {"/main.js", "text/javascript", "/api/click"},
        {"/api.js", "text/javascript", "/api/events"},
        {"/store.js", "text/javascript", "export function apply"},
        {"/view.js", "text/javascript", "export function createView"},
        {"/frames.js", "text/javascript", "export function createFrameAsker"},
        {"/map.js", "text/javascript", "export function drawMap"},
        {"/style.css", "text/css", ".gauge-frame"},
    };
    for (const auto& page : pages) {
        const httplib::Result result = bench_.client->Get(page.path);
        ASSERT_TRUE(result) << page.path;
        EXPECT_EQ(result->status, 200) << page.path;
        EXPECT_EQ(result->get_header_value("Content-Type").rfind(page.type, 0), 0u) << page.path;
        EXPECT_NE(result->body.find(page.holds), std::string::npos) << page.path;
    }
    const json missing = GetJson("/nothing/here", 404);
    EXPECT_NE(missing.value("error", "").find("/nothing/here"), std::string::npos);
}

// With a folder of its own, the server serves the page's files from there, typed by their
// endings as the built-in ones are, and nothing outside it.
TEST(ServeWebFolder, ServesThePagesFilesFromTheFolder) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ehsi-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "index.html") << "<p>the folder's page</p>";
    std::ofstream(folder / "extra.js") << "export const x = 1;";
    std::ofstream(folder / "notes.txt") << "no type";
    BenchOptions options = Options(EHSI_MODULE_PATH, EHSI_ART_DIR, "");
    options.web = folder.string();
    TestBench bench;
    bench.Start(options);
    const struct {
        const char* path;
        int status;
        const char* type;
    } asked[] = {
        {"/", 200, "text/html"},
        {"/extra.js", 200, "text/javascript"},
        {"/missing.js", 404, "application/json"},
        {"/notes.txt", 404, "application/json"},
        {"/..%2Fetc.js", 404, "application/json"},
        // The server's own routes come first: a frame is drawn, not looked for in the folder.
        {"/frame.png?size=64", 200, "image/png"},
    };
    for (const auto& a : asked) {
        const httplib::Result result = bench.client->Get(a.path);
        ASSERT_TRUE(result) << a.path;
        EXPECT_EQ(result->status, a.status) << a.path;
        EXPECT_EQ(result->get_header_value("Content-Type").rfind(a.type, 0), 0u) << a.path;
    }
    bench.Shut();
    std::filesystem::remove_all(folder);
}

// What a raw client has read of an event stream, until it holds the text or the time is up.
bool ReadUntil(RawClient& client, std::string* received, std::string_view text,
               std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    char buffer[4096];
    while (received->find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !client.Readable(left)) {
            return false;
        }
        const ssize_t got = ::recv(client.fd(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        received->append(buffer, static_cast<size_t>(got));
    }
    return true;
}

// The state is pushed: the whole state at once, then a change as the world flies, on a stream
// that outlives the time any other answer may take; streams are bounded, and a closed page's
// stream frees its place.
TEST_F(ServeTest, TheStateIsPushedOnABoundedStream) {
    const std::string ask = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    RawClient page(bench_.port);
    ASSERT_TRUE(page.Send(ask));
    const auto opened = std::chrono::steady_clock::now();
    std::string received;
    ASSERT_TRUE(ReadUntil(page, &received, "event: state\ndata: {", std::chrono::seconds(5)))
        << received.substr(0, 300);
    EXPECT_NE(received.find("Content-Type: text/event-stream"), std::string::npos);
    Advance(std::chrono::seconds(1));
    ASSERT_TRUE(ReadUntil(page, &received, "event: change", std::chrono::seconds(5)));

    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 1; i < MaxStreams; ++i) {
        others.push_back(std::make_unique<RawClient>(bench_.port));
        std::string opening;
        ASSERT_TRUE(others.back()->Send(ask));
        ASSERT_TRUE(ReadUntil(*others.back(), &opening, "event: state", std::chrono::seconds(5)))
            << "stream " << i;
    }
    RawClient refused(bench_.port);
    ASSERT_TRUE(refused.Send(ask));
    const std::string refusal = refused.Receive(std::chrono::seconds(2));
    EXPECT_EQ(StatusOf(refusal), 503) << refusal.substr(0, 300);
    EXPECT_NE(refusal.find("event streams open already"), std::string::npos);

    others.pop_back();  // a page closed: its place is free within a moment
    bool reopened = false;
    for (int attempt = 0; attempt < 30 && !reopened; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RawClient again(bench_.port);
        std::string opening;
        reopened =
            again.Send(ask) && ReadUntil(again, &opening, "event: state", std::chrono::seconds(2));
    }
    EXPECT_TRUE(reopened);
    others.clear();

    // Past the time an answer may take, the stream still carries the changes.
    std::this_thread::sleep_until(opened + BenchLimits.response_time + std::chrono::seconds(1));
    received.clear();
    Advance(std::chrono::seconds(1));
    EXPECT_TRUE(ReadUntil(page, &received, "event: change", std::chrono::seconds(5)))
        << received.substr(0, 300);
}

// The bytes of a chunked answer's body, as far as its chunks have arrived whole.
std::string Unchunked(std::string_view answer) {
    std::string body;
    size_t at = answer.find("\r\n\r\n");
    if (at == std::string_view::npos) {
        return body;
    }
    at += 4;
    for (;;) {
        const size_t line_end = answer.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return body;
        }
        const size_t size = std::stoul(std::string(answer.substr(at, line_end - at)), nullptr, 16);
        if (size == 0 || line_end + 2 + size > answer.size()) {
            return body;
        }
        body.append(answer.substr(line_end + 2, size));
        at = line_end + 2 + size + 2;
    }
}

// The text of a gzip stream's bytes so far (each event is flushed whole).
std::string Gunzipped(const std::string& bytes) {
    z_stream zlib{};
    EXPECT_EQ(inflateInit2(&zlib, 15 + 16), Z_OK);
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zlib.avail_in = static_cast<uInt>(bytes.size());
    std::string text;
    char buffer[4096];
    int status = Z_OK;
    do {
        zlib.next_out = reinterpret_cast<Bytef*>(buffer);
        zlib.avail_out = sizeof buffer;
        status = inflate(&zlib, Z_SYNC_FLUSH);
        text.append(buffer, sizeof buffer - zlib.avail_out);
    } while (status == Z_OK && zlib.avail_in > 0);
    inflateEnd(&zlib);
    return text;
}

// A client that takes gzip gets the stream compressed, each event readable as it arrives, and in
// steady flight a change costs a fraction of its text.
TEST_F(ServeTest, AStreamIsGzippedForAClientThatTakesIt) {
    RawClient page(bench_.port);
    ASSERT_TRUE(page.Send(
        "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: deflate, gzip\r\n\r\n"));
    std::string received;
    ASSERT_TRUE(ReadUntil(page, &received, "\r\n\r\n", std::chrono::seconds(5)));
    EXPECT_NE(received.find("Content-Encoding: gzip"), std::string::npos) << received;
    for (int second = 0; second < 2; ++second) {
        Advance(std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    received += page.Receive(std::chrono::milliseconds(500));
    const std::string compressed = Unchunked(received);
    const std::string text = Gunzipped(compressed);
    EXPECT_EQ(text.rfind("retry: 1000\nevent: state\ndata: {", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("event: change\ndata: {"), std::string::npos);
    EXPECT_LT(compressed.size() * 2, text.size()) << "compressed to less than half";
}

cairo_status_t ReadFromString(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<std::pair<const std::string*, size_t>*>(closure);
    if (source->second + length > source->first->size()) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, source->first->data() + source->second, length);
    source->second += length;
    return CAIRO_STATUS_SUCCESS;
}

TEST_F(ServeTest, FrameIsAPngOfTheRequestedSize) {
    for (const int size : {16, 200, 650}) {
        const httplib::Result result =
            bench_.client->Get("/frame.png?size=" + std::to_string(size));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
        std::pair<const std::string*, size_t> source{&result->body, 0};
        cairo_surface_t* image =
            cairo_image_surface_create_from_png_stream(ReadFromString, &source);
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << size;
        EXPECT_EQ(cairo_image_surface_get_width(image), size);
        EXPECT_EQ(cairo_image_surface_get_height(image), size);
        cairo_surface_destroy(image);
    }
    // Without a size the gauge comes at its design size.
    const httplib::Result plain = bench_.client->Get("/frame.png");
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    ASSERT_GT(plain->body.size(), 24u);
    EXPECT_EQ(plain->body.compare(1, 3, "PNG"), 0);
    const auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(plain->body[i]));
    };
    EXPECT_EQ(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19), 325u);  // IHDR width

    for (const char* bad : {"0", "15", "2049", "abc", "12x", "", "-20", "99999999999"}) {
        const json reply = GetJson(std::string("/frame.png?size=") + bad, 400);
        EXPECT_NE(reply.value("error", "").find("size"), std::string::npos) << bad;
    }
}

TEST_F(ServeTest, NavClickChangesTheAnnunciatorAfterTheNextPass) {
    PostOk("/api/pause", {{"paused", true}});
    // The bench's own world has an ILS on NAV1 and a VOR on NAV2.
    EXPECT_EQ(State()["annunciator"]["name"], "ILS1");

    const json click = PostOk("/api/click", {{"control", "NAV"}});
    EXPECT_EQ(click["control"], "NAV");
    EXPECT_TRUE(click["taken"].get<bool>());
    // The click changed the source; the picture follows at the next pass, not before.
    EXPECT_EQ(State()["annunciator"]["name"], "ILS1");
    PostOk("/api/step", {{"ticks", 1}});
    EXPECT_EQ(State()["annunciator"]["name"], "VOR2");

    PostOk("/api/click", {{"control", "NAV"}, {"button", "left"}});
    PostOk("/api/step", json::object());
    const json state = State();
    EXPECT_EQ(state["annunciator"]["name"], "GPS");
    EXPECT_EQ(state["annunciator"]["index"], 6);
    EXPECT_TRUE(state["to_from"].is_null());
}

TEST_F(ServeTest, ClicksByPointSendKeyEventsAndBadClicksAreRefused) {
    PostOk("/api/pause", {{"paused", true}});
    PostOk("/api/set", {{"name", "Heading"}, {"value", 123.4}});
    // The SYNC button's middle, on the gauge drawn at 650 pixels.
    const json click = PostOk("/api/click", {{"x", (cases::SyncButton.x + 0.5) * 2},
                                             {"y", (cases::SyncButton.y + 0.5) * 2},
                                             {"size", 650},
                                             {"button", "left"}});
    EXPECT_EQ(click["control"], "SYNC");
    EXPECT_TRUE(click["taken"].get<bool>());
    PostOk("/api/click", {{"control", "HDG"}, {"button", "right"}});
    const json state = State();
    ASSERT_EQ(state["key_events"].size(), 2u);
    EXPECT_EQ(state["key_events"][0]["name"], "HeadingBugSet");
    EXPECT_EQ(state["key_events"][0]["value"], 123);
    EXPECT_EQ(state["key_events"][1]["name"], "HeadingBugRightStep");
    EXPECT_TRUE(state["key_events"][1]["value"].is_null()) << "a step carries no value to show";
    EXPECT_EQ(state["key_event_count"], 2);
    EXPECT_EQ(state["variables"]["HeadingBug"], 124.0);

    const json bad[] = {
        {{"control", "WARP"}},
        {{"control", 7}},
        {{"control", "NAV"}, {"button", "middle"}},
        {{"x", 10}},
        {{"x", "10"}, {"y", 10}},
        {{"x", 10}, {"y", 10}, {"size", 0}},
        {{"x", 10}, {"y", 10}, {"size", -650}},
    };
    for (const json& body : bad) {
        auto [status, reply] = Post("/api/click", body);
        EXPECT_EQ(status, 400) << body.dump();
        EXPECT_FALSE(reply.value("error", "").empty()) << body.dump();
    }
    auto [status, reply] = Post("/api/click", json{{"control", "WARP"}});
    EXPECT_NE(reply.value("error", "").find("NAV"), std::string::npos) << "lists the known names";
}

TEST_F(ServeTest, SetTakesGoodValuesAndRefusesBadOnesWithAMessage) {
    PostOk("/api/set", {{"name", "Heading"}, {"value", 123.5}});
    PostOk("/api/set", {{"name", "Nav1Code"}, {"value", "0x80"}});
    PostOk("/api/set", {{"name", "Nav2ToFrom"}, {"value", 2}});
    const json set = PostOk("/api/set", {{"name", "Nav1Ident"}, {"value", "ABC"}});
    EXPECT_EQ(set["value"], "ABC");
    json variables = State()["variables"];
    EXPECT_EQ(variables["Heading"], 123.5);
    EXPECT_EQ(variables["Nav1Code"], 0x80);
    EXPECT_EQ(variables["Nav2ToFrom"], 2);
    EXPECT_EQ(variables["Nav1Ident"], "ABC");

    const struct {
        std::string body;
        const char* says;
    } bad[] = {
        {json{{"name", "Altitude"}, {"value", 1}}.dump(), "unknown variable 'Altitude'"},
        {json{{"name", "Heading"}, {"value", "north"}}.dump(), "not a number"},
        {json{{"name", "Heading"}, {"value", true}}.dump(), "number or a text"},
        {json{{"name", "Heading"}, {"value", nullptr}}.dump(), "number or a text"},
        {json{{"name", "Nav1Code"}, {"value", -1}}.dump(), "32-bit unsigned"},
        {json{{"name", "Nav1Code"}, {"value", 1.5}}.dump(), "32-bit unsigned"},
        {json{{"name", "Nav1Code"}, {"value", 4294967296}}.dump(), "32-bit unsigned"},
        {json{{"name", "Nav1Ident"}, {"value", 5}}.dump(), "takes a text"},
        {json{{"name", "Nav1Ident"}, {"value", std::string(host::LongestText + 1, 'A')}}.dump(),
         "at most"},
        {json{{"name", 3}, {"value", 1}}.dump(), "name"},
        {json{{"name", "Heading"}}.dump(), "value is missing"},
        {"[1, 2]", "JSON object"},
        {"{\"name\": ", "JSON object"},
    };
    for (const auto& [body, says] : bad) {
        auto [status, reply] = Post("/api/set", body);
        EXPECT_EQ(status, 400) << body;
        EXPECT_NE(reply.value("error", "").find(says), std::string::npos)
            << body << " answered " << reply.dump();
    }
    // Nothing that was refused changed anything.
    variables = State()["variables"];
    EXPECT_EQ(variables["Heading"], 123.5);
    EXPECT_EQ(variables["Nav1Code"], 0x80);
    EXPECT_EQ(variables["Nav1Ident"], "ABC");
}

TEST_F(ServeTest, FailuresDarkenTheDisplayAndToggleBack) {
    const auto drawn = [](const json& state, const char* element) {
        for (const json& e : state["elements"]) {
            if (e["name"] == element) {
                return e["drawn"].get<bool>();
            }
        }
        ADD_FAILURE() << "no element " << element;
        return false;
    };
    json state = State();
    EXPECT_TRUE(drawn(state, "CompassCard"));
    EXPECT_TRUE(state["annunciator"]["drawn"].get<bool>());

    for (const int key : {20, 21}) {
        EXPECT_EQ(PostOk("/api/failure", {{"key", key}, {"active", true}})["failures"],
                  json::array({key}));
        state = State();
        EXPECT_FALSE(drawn(state, "CompassCard")) << key;
        EXPECT_TRUE(drawn(state, "Background")) << "the bezel has no failure list";
        EXPECT_FALSE(state["annunciator"]["drawn"].get<bool>());
        PostOk("/api/failure", {{"key", key}, {"active", false}});
        state = State();
        EXPECT_TRUE(state["failures"].empty());
        EXPECT_TRUE(drawn(state, "CompassCard")) << key;
    }

    const json bad[] = {
        {{"key", 19}, {"active", true}},   {{"key", "20"}, {"active", true}},
        {{"key", 20.5}, {"active", true}}, {{"key", 20}},
        {{"key", 20}, {"active", 1}},
    };
    for (const json& body : bad) {
        auto [status, reply] = Post("/api/failure", body);
        EXPECT_EQ(status, 400) << body.dump();
        EXPECT_FALSE(reply.value("error", "").empty()) << body.dump();
    }
    EXPECT_TRUE(State()["failures"].empty());
}

TEST_F(ServeTest, TheClockRunsEighteenPassesASecondAndCatchesUpAtMostTwoSeconds) {
    ASSERT_EQ(State()["passes"], 1) << "the first pass runs at load";
    const double first_tick = State()["tick"].get<double>();

    Advance(1s);
    EXPECT_EQ(State()["passes"], 19);
    Advance(500ms);
    EXPECT_EQ(State()["passes"], 28);
    Advance(20ms);  // a third of a tick: nothing yet, but it is not lost
    EXPECT_EQ(State()["passes"], 28);
    Advance(40ms);
    json state = State();
    EXPECT_EQ(state["passes"], 29);
    EXPECT_EQ(state["tick"].get<double>(), first_tick + 28);

    // A long idle runs only the catch-up limit and says how much it skipped.
    Advance(1h);
    state = State();
    EXPECT_EQ(state["passes"], 29 + MaxCatchUpPasses);
    EXPECT_EQ(state["skipped_ticks"], 3600 * 18 - MaxCatchUpPasses);

    // Paused, the clock stands; stepping runs passes at once; running again starts afresh.
    PostOk("/api/pause", {{"paused", true}});
    Advance(10s);
    EXPECT_EQ(State()["passes"], 29 + MaxCatchUpPasses);
    EXPECT_EQ(PostOk("/api/step", {{"ticks", 5}})["passes"], 34 + MaxCatchUpPasses);
    PostOk("/api/pause", {{"paused", false}});
    Advance(1s);
    EXPECT_EQ(State()["passes"], 52 + MaxCatchUpPasses);

    for (const json& body : {json{{"ticks", 0}}, json{{"ticks", MaxStepTicks + 1}},
                             json{{"ticks", "3"}}, json{{"ticks", 1.5}}}) {
        EXPECT_EQ(Post("/api/step", body).first, 400) << body.dump();
    }
    EXPECT_EQ(Post("/api/pause", json{{"paused", "yes"}}).first, 400);
}

TEST_F(ServeTest, ResetLoadsTheModuleAfresh) {
    PostOk("/api/set", {{"name", "Heading"}, {"value", 200}, {"hold", true}});
    PostOk("/api/click", {{"control", "NAV"}});
    PostOk("/api/click", {{"control", "SYNC"}});
    PostOk("/api/failure", {{"key", 21}, {"active", true}});
    Advance(1s);
    EXPECT_EQ(State()["annunciator"]["name"], "VOR2");
    EXPECT_EQ(State()["variables"]["Heading"], 200.0) << "held over the world's heading";

    PostOk("/api/reset", json::object());
    const json state = State();
    EXPECT_EQ(state["passes"], 1);
    EXPECT_EQ(state["variables"]["Heading"], 230.0) << "the world's heading, the hold let go";
    EXPECT_TRUE(state["holds"].empty());
    EXPECT_EQ(state["annunciator"]["name"], "ILS1") << "the module's source selection starts again";
    EXPECT_TRUE(state["failures"].empty());
    EXPECT_TRUE(state["key_events"].empty());
    EXPECT_EQ(state["readouts"].size(), 11u);
}

TEST_F(ServeTest, AnswersOnlyOnTheLoopbackAddressAndOnlyToItsOwnNames) {
    EXPECT_EQ(GetJson("/api/info")["design_size"], 325);
    // Bound to 127.0.0.1 alone: the rest of the loopback network finds nothing there, as would
    // every other address of the machine.
    httplib::Client elsewhere("127.0.0.2", bench_.port);
    elsewhere.set_connection_timeout(2);
    EXPECT_FALSE(elsewhere.Get("/api/info"));

    const httplib::Result foreign =
        bench_.client->Get("/api/state", {{"Host", "bench.example.com"}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    const httplib::Result local = bench_.client->Get("/api/info", {{"Host", "localhost:8207"}});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->status, 200);

    // A body that is not declared as JSON is refused, so that no form of another site can post.
    const httplib::Result form = bench_.client->Post("/api/reset", "{}", "text/plain");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);
}

TEST_F(ServeTest, PlaysAScenarioThenRunsOnAndResetStartsItAgain) {
    Shut();
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("serve_test_" + std::to_string(::getpid()) + ".toml");
    {
        std::ofstream out(file);
        out << "title = \"bench check\"\n"
               "duration = 2\n"
               "[initial]\n"
               "Heading = 10.0\n"
               "Nav1Ident = \"TST\"\n"
               "[[events]]\n"
               "at = 1\n"
               "set = { Heading = 90.0 }\n"
               "note = \"east\"\n"
               "[[events]]\n"
               "at = 1\n"
               "fail = 20\n";
    }
    Start(file.string());
    std::filesystem::remove(file);

    json state = State();
    EXPECT_EQ(state["scenario"]["title"], "bench check");
    EXPECT_TRUE(state["scenario"]["playing"].get<bool>());
    EXPECT_TRUE(state["scenario"]["note"].is_null());
    EXPECT_EQ(state["variables"]["Heading"], 10.0);
    EXPECT_EQ(state["variables"]["Nav1Ident"], "TST");

    Advance(1s);
    state = State();
    EXPECT_EQ(state["scenario"]["seconds"], 1.0);
    EXPECT_EQ(state["variables"]["Heading"], 90.0);
    EXPECT_EQ(state["failures"], json::array({20}));
    // The event's note is the scenario's latest, and stands in the notes with its time.
    EXPECT_EQ(state["scenario"]["note"], "east");
    EXPECT_EQ(state["scenario"]["note_at"], 1.0);
    EXPECT_NE(std::find(state["notes"].begin(), state["notes"].end(), "1.0 s: note: east"),
              state["notes"].end())
        << state["notes"].dump();
    // The user may still repair what the scenario broke.
    PostOk("/api/failure", {{"key", 20}, {"active", false}});

    PostOk("/api/step", {{"ticks", 30}});
    state = State();
    EXPECT_FALSE(state["scenario"]["playing"].get<bool>());
    EXPECT_TRUE(state["failures"].empty());
    EXPECT_NE(state["notes"].back().get<std::string>().find("ended"), std::string::npos);
    const double tick = state["tick"].get<double>();
    PostOk("/api/step", {{"ticks", 3}});
    EXPECT_EQ(State()["tick"].get<double>(), tick + 3) << "the gauge runs on after the end";

    PostOk("/api/reset", json::object());
    state = State();
    EXPECT_TRUE(state["scenario"]["playing"].get<bool>());
    EXPECT_EQ(state["variables"]["Heading"], 10.0);
}

// No byte of a path can stop the server: one that is not UTF-8 comes back in the error with
// U+FFFD in its place, and the next request is served.
TEST_F(ServeTest, PathsThatAreNotUtf8AreAnsweredAndTheServerServesOn) {
    const struct {
        const char* method;
        const char* path;
        const char* shown;
    } cases[] = {
        {"GET", "/%ff", "GET /\uFFFD"},
        {"GET", "/%c0%80x", "GET /\uFFFD\uFFFDx"},
        {"GET", "/api/%ed%a0%80", "GET /api/\uFFFD\uFFFD\uFFFD"},
        {"POST", "/api/%ff", "POST /api/\uFFFD"},
    };
    for (const auto& c : cases) {
        const httplib::Result result = std::string(c.method) == "GET"
                                           ? bench_.client->Get(c.path)
                                           : bench_.client->Post(c.path, "{}", "application/json");
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, 404) << c.path;
        const json reply = json::parse(result->body, nullptr, false);
        EXPECT_EQ(reply.value("error", ""), std::string("no such address: ") + c.shown);
        EXPECT_EQ(GetJson("/api/info")["design_size"], 325) << "after " << c.path;
    }
}

// A handler that throws answers 500 and says what went wrong; the next request is served.
TEST_F(ServeTest, AFailingHandlerAnswers500AndTheServerServesOn) {
    const struct {
        Fault fault;
        const char* says;
    } faults[] = {
        {Fault::Exception, "internal error: the clock stopped"},
        {Fault::Other, "internal error: unknown"},
    };
    const struct {
        const char* path;
        json body;  // null for a GET
    } routes[] = {
        {"/api/state", nullptr},
        {"/frame.png", nullptr},
        {"/api/set", {{"name", "Heading"}, {"value", 90}}},
        {"/api/click", {{"control", "NAV"}}},
        {"/api/failure", {{"key", 21}, {"active", true}}},
        {"/api/pause", {{"paused", true}}},
        {"/api/step", {{"ticks", 1}}},
    };
    for (const auto& fault : faults) {
        for (const auto& route : routes) {
            clock_fault_ = fault.fault;
            const httplib::Result result =
                route.body.is_null()
                    ? bench_.client->Get(route.path)
                    : bench_.client->Post(route.path, route.body.dump(), "application/json");
            clock_fault_ = Fault::None;
            ASSERT_TRUE(result) << route.path;
            EXPECT_EQ(result->status, 500) << route.path;
            const json reply = json::parse(result->body, nullptr, false);
            EXPECT_EQ(reply.value("error", ""), fault.says) << route.path;
            EXPECT_TRUE(State().contains("tick")) << "after " << route.path;
        }
    }
}

// When the module cannot be loaded again, every route that needs it says so rather than failing,
// and a reset that finds the module brings it back.
TEST_F(ServeTest, AfterAFailedResetEveryRouteSaysThereIsNoModule) {
    Shut();
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("serve_test_module_" + std::to_string(::getpid()) + ".so");
    std::filesystem::copy_file(EHSI_MODULE_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    module_ = copy.string();
    Start("");
    std::filesystem::remove(copy);
    EXPECT_EQ(Post("/api/reset", json::object()).first, 500);

    const struct {
        const char* path;
        json body;  // null for a GET
        int status;
    } routes[] = {
        {"/api/state", nullptr, 503},
        {"/frame.png", nullptr, 503},
        {"/api/info", nullptr, 200},
        {"/api/set", {{"name", "Heading"}, {"value", 90}}, 503},
        {"/api/click", {{"control", "NAV"}}, 503},
        {"/api/click", {{"x", 10}, {"y", 10}}, 503},
        {"/api/failure", {{"key", 21}, {"active", true}}, 503},
        {"/api/step", {{"ticks", 1}}, 503},
        {"/api/pause", {{"paused", false}}, 200},
    };
    for (const auto& route : routes) {
        const httplib::Result result =
            route.body.is_null()
                ? bench_.client->Get(route.path)
                : bench_.client->Post(route.path, route.body.dump(), "application/json");
        ASSERT_TRUE(result) << route.path << " " << route.body.dump();
        EXPECT_EQ(result->status, route.status) << route.path << " " << route.body.dump();
    }

    std::filesystem::copy_file(EHSI_MODULE_PATH, copy);
    EXPECT_EQ(Post("/api/reset", json::object()).first, 200);
    EXPECT_EQ(State()["passes"], 1);
    std::filesystem::remove(copy);
}

// However a body is sent, no more of it than the limit is read: a larger one is refused with 413
// before it has all arrived, and the server serves on.
TEST_F(ServeTest, BodiesAreLimitedHoweverTheyAreSent) {
    constexpr size_t Limit = BenchLimits.body_bytes;
    constexpr size_t Huge = 100'000'000;
    const struct {
        const char* name;
        bool chunked;
        size_t bytes;  // past a megabyte, sent until the server answers
        int status;
    } cases[] = {
        {"at the limit, with its length", false, Limit, 200},
        {"at the limit, in chunks", true, Limit, 200},
        {"a byte over, with its length", false, Limit + 1, 413},
        {"a byte over, in chunks", true, Limit + 1, 413},
        {"100 MB declared", false, Huge, 413},
        {"100 MB in chunks", true, Huge, 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(bench_.port);
        ASSERT_TRUE(raw.connected());
        raw.Send(std::string("POST /api/step HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                 "Content-Type: application/json\r\nConnection: close\r\n" +
                 (c.chunked ? "Transfer-Encoding: chunked\r\n"
                            : "Content-Length: " + std::to_string(c.bytes) + "\r\n") +
                 "\r\n");
        size_t sent = 0;
        if (c.bytes < Huge) {
            // {"ticks":1,"pad":"..."} padded to the size.
            const std::string body =
                "{\"ticks\":1,\"pad\":\"" + std::string(c.bytes - 20, ' ') + "\"}";
            char length[32];
            std::snprintf(length, sizeof length, "%zx\r\n", body.size());
            raw.Send(c.chunked ? length + body + "\r\n0\r\n\r\n" : body);
            sent = body.size();
        } else if (c.chunked) {
            sent = raw.SendChunkedUntilAnswered(c.bytes);
        } else {
            raw.Send(std::string(Limit, ' '));
            sent = Limit;
        }
        const std::string answer = raw.Receive();
        EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 200);
        EXPECT_LT(sent, 8u << 20) << "the server read on instead of answering";
        EXPECT_TRUE(State().contains("tick"));
    }
}

// One byte range of a page's file is served; a request for more (each may be the whole file) gets
// it once, whole. Every other answer goes whole whatever range is asked: the library would cut a
// JSON answer or a refusal to the range and keep its status, and a range past a file's end would
// get an empty refusal.
// Requests that are framed wrongly, nest their JSON too deep, ask for a range of a refusal or come
// from another site's page: each is answered whole, in JSON, with what was wrong, and the server
// serves on.
TEST_F(ServeTest, FaultyRequestsAreAnsweredWholeWithTheFault) {
    const std::string deep =
        "{\"paused\":" + std::string(32'000, '[') + std::string(32'000, ']') + "}";
    const std::string own = "http://127.0.0.1:" + std::to_string(bench_.port);
    const auto post = [this](const std::string& headers, const std::string& body) {
        return "POST /api/pause HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bench_.port) +
               "\r\nContent-Type: application/json\r\nConnection: close\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const struct {
        const char* name;
        std::string request;
        int status;
        const char* says;  // in the error, or null for a 200
    } cases[] = {
        {"a refusal asked for by range", post("Range: bytes=0-3\r\n", "{\"paused\":1}"), 400,
         "paused must be"},
        {"a range that cannot be read", post("Range: bytes=0-9,20-14\r\n", "{\"paused\":1}"), 416,
         "bytes=0-9,20-14"},
        {"JSON 32,000 deep", post("", deep), 400, "at most 16 deep"},
        {"another site's page", post("Origin: http://evil.example\r\n", "{\"paused\":false}"), 403,
         "its own page"},
        {"a cross-site fetch", post("Sec-Fetch-Site: cross-site\r\n", "{\"paused\":false}"), 403,
         "its own page"},
        {"the page itself",
         post("Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n", "{\"paused\":false}"), 200,
         nullptr},
        {"a request line of 20 KB",
         "GET /api/state?" + std::string(20'000, 'a') + " HTTP/1.1\r\n\r\n", 414,
         "at most 16384 bytes"},
        {"Content-Length: abc",
         "POST /api/pause HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: abc\r\n\r\n{}",
         400, "whole number"},
        {"Content-Length: +2",
         "POST /api/pause HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: +2\r\n\r\n{}",
         400, "whole number"},
        {"two different Content-Lengths",
         "POST /api/pause HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: 2\r\nContent-Length: 19\r\n\r\n{}",
         400, "given 2 times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(bench_.port);
        ASSERT_TRUE(raw.connected());
        raw.Send(c.request);
        const std::string answer = raw.Receive(2000ms);
        EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 300);
        const size_t body = answer.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << answer.substr(0, 300);
        const json reply = json::parse(answer.substr(body + 4), nullptr, false);
        ASSERT_FALSE(reply.is_discarded()) << answer.substr(0, 300);
        if (c.says) {
            EXPECT_NE(reply.value("error", "").find(c.says), std::string::npos) << reply.dump();
        }
    }
    EXPECT_TRUE(State().contains("tick"));
}

TEST_F(ServeTest, RangesAreServedOfThePagesFilesAlone) {
    const httplib::Result plain = bench_.client->Get("/main.js");
    ASSERT_TRUE(plain);
    const size_t size = plain->body.size();
    std::string many = "bytes=0-";
    for (int i = 1; i < 2600; ++i) {
        many += ",0-";
    }
    const struct {
        std::string path;
        std::string range;
        const char* host;  // null for the client's own
        int status;
        size_t size;  // 0: a JSON answer, whole
    } cases[] = {
        {"/main.js", "bytes=0-9", nullptr, 206, 10},
        {"/main.js", "bytes=0-,0-", nullptr, 200, size},
        {"/main.js", many, nullptr, 200, size},
        {"/main.js", "bytes=10-99999999", nullptr, 206, size - 10},
        {"/main.js", "bytes=99999999-", nullptr, 200, size},
        {"/main.js", "bytes=" + std::to_string(size) + "-", nullptr, 200, size},  // just past
        {"/main.js", "bytes=-0", nullptr, 200, size},
        {"/main.js", "bytes=0-3", "bench.example.com", 403, 0},
        {"/api/info", "bytes=0-3", nullptr, 200, 0},
        {"/api/state", "bytes=99999999-", nullptr, 200, 0},
        {"/api/state", "bytes=0-9,20-14", nullptr, 416, 0},
        {"/main.js", "bytes=0-9,20-14", nullptr, 416, 0},
        {"/nothing/here", "bytes=20-14", nullptr, 416, 0},
        {"/nothing/here", "bytes=0-3", nullptr, 404, 0},
        {"/frame.png?size=1", "bytes=0-5", nullptr, 400, 0},
    };
    for (const auto& c : cases) {
        const std::string name = c.path + " " + c.range.substr(0, 20);
        httplib::Headers headers = {{"Range", c.range}};
        if (c.host) {
            headers.emplace("Host", c.host);
        }
        const httplib::Result result = bench_.client->Get(c.path, headers);
        ASSERT_TRUE(result) << name;
        EXPECT_EQ(result->status, c.status) << name;
        if (c.size > 0) {
            EXPECT_EQ(result->body.size(), c.size) << name;
        } else {
            EXPECT_FALSE(json::parse(result->body, nullptr, false).is_discarded())
                << name << ": " << result->body.substr(0, 40);
        }
    }
    const httplib::Result past = bench_.client->Get("/main.js", {{"Range", "bytes=10-99999999"}});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->get_header_value("Content-Range"),
              "bytes 10-" + std::to_string(size - 1) + "/" + std::to_string(size));
}

// A client that sends nothing, or sends its request a byte at a time, is cut off after the idle or
// the request time; meanwhile everyone else is served at once.
TEST_F(ServeTest, SlowClientsAreCutOffAndHoldNoOneUp) {
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* name;
        const char* opening;
        bool drips;
        std::chrono::milliseconds limit;
    } kinds[] = {
        {"silent", "", false, BenchLimits.idle},
        {"headers a byte at a time", "GET /api/info HTTP/1.1\r\n", true, BenchLimits.request_time},
        {"body a byte at a time",
         "POST /api/step HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 99\r\n\r\n",
         true, BenchLimits.request_time},
    };
    constexpr size_t PerKind = 10;
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<Clock::time_point> opened;
    for (size_t i = 0; i < std::size(kinds) * PerKind; ++i) {
        clients.push_back(std::make_unique<RawClient>(bench_.port));
        clients.back()->Send(kinds[i / PerKind].opening);
        opened.push_back(Clock::now());
    }
    std::this_thread::sleep_for(100ms);
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(GetJson("/api/info")["design_size"], 325);
    EXPECT_LT(Clock::now() - asked, 1s) << "a slow client held up another";

    std::vector<Clock::duration> closed_after(clients.size(), Clock::duration::max());
    while (Clock::now() - opened.front() < BenchLimits.request_time + 3s &&
           std::count(closed_after.begin(), closed_after.end(), Clock::duration::max()) > 0) {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (closed_after[i] != Clock::duration::max()) {
                continue;
            }
            if (kinds[i / PerKind].drips) {
                clients[i]->Send("x");
            }
            if (clients[i]->Readable(0ms)) {
                clients[i]->Receive(10ms);
                if (clients[i]->closed()) {
                    closed_after[i] = Clock::now() - opened[i];
                }
            }
        }
        std::this_thread::sleep_for(250ms);
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        const auto& kind = kinds[i / PerKind];
        EXPECT_LT(closed_after[i], kind.limit + 1500ms) << kind.name << " #" << i % PerKind;
    }
}

// What the server answers on a connection handed to it: one end of a socket pair, served on this
// thread.
std::string AnswerOnHandedConnection(BenchServer& server, const std::string& request) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return "";
    }
    std::string received;
    std::thread client([&] {
        ::send(ends[1], request.data(), request.size(), MSG_NOSIGNAL);  // small: it fits
        ::shutdown(ends[1], SHUT_WR);
        char buffer[4096];
        for (ssize_t got; (got = ::recv(ends[1], buffer, sizeof buffer, 0)) > 0;) {
            received.append(buffer, static_cast<size_t>(got));
        }
        ::close(ends[1]);
    });
    server.Serve(ends[0]);
    client.join();
    return received;
}

// Every address the server lists is one it answers, with the method it lists, also on a connection
// handed to it rather than accepted.
TEST_F(ServeTest, EveryListedAddressIsAnsweredOnAHandedConnection) {
    const std::vector<BenchRoute> routes = BenchServer::Addresses();
    for (const char* path : {"/", "/main.js", "/frame.png", "/api/state", "/api/seek"}) {
        EXPECT_TRUE(std::any_of(routes.begin(), routes.end(), [&](const BenchRoute& route) {
            return route.path == std::string_view(path);
        })) << path;
    }
    for (const BenchRoute& route : routes) {
        const bool post = std::string_view(route.method) == "POST";
        const std::string answer = AnswerOnHandedConnection(
            *bench_.server,
            std::string(route.method) + " " + route.path +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                (post ? "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}" : "\r\n"));
        const int status = StatusOf(answer);
        EXPECT_TRUE(status == 200 || status == 400 || status == 409)
            << route.method << " " << route.path << ": " << answer.substr(0, 200);
    }
}

// On a kept-alive connection each answer goes out at once, not after the client's delayed
// acknowledgement of the one before (some 40 ms each).
TEST_F(ServeTest, KeptAliveConnectionsAnswerAtOnce) {
    httplib::Client kept(BenchAddress, bench_.port);
    kept.set_keep_alive(true);
    std::vector<double> milliseconds;
    for (int i = 0; i < 21; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        const httplib::Result result = kept.Get("/api/info");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked)
                .count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    EXPECT_LT(milliseconds[10], 20.0) << "the median answer";
}

// A port another server listens on is refused with a plain reason, whether or not that server
// would share it; the bench's own port is taken again as soon as it has stopped.
TEST_F(ServeTest, ABusyPortIsRefusedAndAFreedOneTakenAgain) {
    const struct {
        const char* name;
        std::unique_ptr<httplib::Server> holder;
    } holders[] = {
        {"another bench server", std::make_unique<BoundedServer>(BenchLimits)},
        {"a server that offers to share (SO_REUSEPORT)", std::make_unique<httplib::Server>()},
    };
    EXPECT_TRUE(GetJson("/api/info").contains("design_size"));  // a connection to linger after
    const int own_port = bench_.port;
    Shut();
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        const int port = holder.holder->bind_to_any_port(BenchAddress);
        ASSERT_GT(port, 0);
        std::string error;
        std::unique_ptr<BenchServer> server =
            BenchServer::Create(Options(EHSI_MODULE_PATH, EHSI_ART_DIR, ""), &error);
        ASSERT_TRUE(server) << error;
        EXPECT_EQ(server->Bind(port, &error), -1);
        EXPECT_EQ(error, "port " + std::to_string(port) + " is in use");
    }
    std::string error;
    std::unique_ptr<BenchServer> again =
        BenchServer::Create(Options(EHSI_MODULE_PATH, EHSI_ART_DIR, ""), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Bind(own_port, &error), own_port) << error;
}

TEST(ServeSetupTest, ABadScenarioOrArtFolderStopsTheServerFromStarting) {
    std::string error;
    EXPECT_FALSE(BenchServer::Create(
        Options(EHSI_MODULE_PATH, EHSI_ART_DIR, "/nonexistent/flight.toml"), &error));
    EXPECT_NE(error.find("flight.toml"), std::string::npos) << error;
    EXPECT_FALSE(BenchServer::Create(Options(EHSI_MODULE_PATH, "/nonexistent/art", ""), &error));
    EXPECT_NE(error.find("/nonexistent/art"), std::string::npos) << error;
    EXPECT_FALSE(BenchServer::Create(Options("/nonexistent/module.so", EHSI_ART_DIR, ""), &error));
    EXPECT_FALSE(error.empty());
    // A failure no element reacts to: the page could not offer it, and the scenario may not use it.
    const std::filesystem::path odd = std::filesystem::temp_directory_path() /
                                      ("serve_odd_" + std::to_string(::getpid()) + ".toml");
    std::ofstream(odd) << "[[events]]\nat = 1\nrepair = 99\n";
    EXPECT_FALSE(
        BenchServer::Create(Options(EHSI_MODULE_PATH, EHSI_ART_DIR, odd.string()), &error));
    std::filesystem::remove(odd);
    EXPECT_NE(error.find(odd.string() + ":3:10: no element of the gauge reacts to host failure 99"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("20 or 21"), std::string::npos) << error;

    // A world that is no file is refused by what it is, at once: a FIFO would otherwise wait for
    // a writer for ever, and a device would be read for ever.
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("serve_world_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string says;
    } worlds[] = {
        {fifo.string(), fifo.string() + ": is a FIFO, not a file"},
        {"/dev/zero", "/dev/zero: is a device, not a file"},
        {EHSI_SOURCE_DIR "/scenarios", EHSI_SOURCE_DIR "/scenarios: is a folder, not a file"},
    };
    for (const auto& world : worlds) {
        BenchOptions options = Options(EHSI_MODULE_PATH, EHSI_ART_DIR, "");
        options.world = world.path;
        EXPECT_FALSE(BenchServer::Create(options, &error));
        EXPECT_EQ(error, world.says);
    }
    std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace ehsi::serve
