// The bench as a cockpit, driven over HTTP in-process: the world flown from the page and steered
// by the gauge's knobs, values of any kind injected and held, the module reloaded when its file
// changes, frames sent only when they change, seeking in a scenario, and the variable reference.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "draw/render.h"
#include "serve/reference.h"
#include "serve/server.h"
#include "tests/support/test_bench.h"

namespace ehsi::serve {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Releases the drawing font caches once, after every test in the binary has run.
class FontCaches : public ::testing::Environment {
  public:
    void TearDown() override { draw::ReleaseFontCaches(); }
};
// Registering at static initialization runs before any test; gtest takes ownership of the
// environment.
const ::testing::Environment* const font_caches =
    ::testing::AddGlobalTestEnvironment(new FontCaches);

// Runs a bench with the module and art from the build. Its clock is the bench's own, so time moves
// only through Advance. Each helper reports a failed request as a test failure and hands back the
// parsed body.
class CockpitTest : public ::testing::Test {
  protected:
    void TearDown() override { Shut(); }

    void Start(BenchOptions options = {}) {
        if (options.module.empty()) {
            options.module = EHSI_MODULE_PATH;
        }
        options.art = EHSI_ART_DIR;
        // The bench's clock, so passes run only as far as Advance moves it.
        options.now = bench_.Clock();
        bench_.Start(options, 30);
    }

    void Shut() { bench_.Shut(); }

    void Advance(std::chrono::nanoseconds by) { bench_.Advance(by); }

    // Parsing with exceptions off turns a bad body into a discarded value instead of throwing; no
    // answer at all gives null.
    json State(const std::string& query = "") {
        const httplib::Result result = bench_.client->Get("/api/state" + query);
        EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no answer");
        return result ? json::parse(result->body, nullptr, false) : json();
    }
    // Returns the status and the parsed reply, or 0 and null when no answer came.
    std::pair<int, json> Post(const std::string& path, const json& body) {
        const httplib::Result result = bench_.client->Post(path, body.dump(), "application/json");
        EXPECT_TRUE(result) << path;
        return result ? std::pair{result->status, json::parse(result->body, nullptr, false)}
                      : std::pair{0, json()};
    }
    // Post that also expects status 200.
    json PostOk(const std::string& path, const json& body) {
        auto [status, reply] = Post(path, body);
        EXPECT_EQ(status, 200) << path << " " << body.dump() << ": " << reply.dump();
        return reply;
    }

    TestBench bench_;
};

// With the bug followed, right clicks on the heading knob move the bug and the aircraft turns
// after it; the map follows the aircraft.
TEST_F(CockpitTest, TheHeadingKnobSteersTheAircraftWhenTheBugIsFollowed) {
    Start();
    const json before = State();
    ASSERT_TRUE(before["world"].is_object());
    EXPECT_EQ(before["world"]["aircraft"]["command"], "bug");
    // The starting heading; each right click on the knob should add one degree to the bug, ten in
    // all.
    const double heading = before["variables"]["Heading"].get<double>();
    for (int click = 0; click < 10; ++click) {
        PostOk("/api/click", {{"control", "HDG"}, {"button", "right"}});
    }
    EXPECT_DOUBLE_EQ(State()["variables"]["HeadingBug"].get<double>(), heading + 10.0);
    Advance(2s);  // a catch-up runs two seconds at most: one request each
    // This request makes the bench catch up the first two seconds; the second Advance and request
    // catch up the rest.
    State();
    Advance(2s);
    const json after = State();
    // After four seconds the aircraft should have turned onto the bug, within 0.01 degrees.
    EXPECT_NEAR(after["variables"]["Heading"].get<double>(), heading + 10.0, 0.01);
    EXPECT_NE(after["world"]["aircraft"]["lat"], before["world"]["aircraft"]["lat"]);
    EXPECT_FALSE(after["world"]["trail"].empty());
}

// A page that has the stations and the trail asks only for the points it lacks; a restart of the
// world starts a new epoch, and a page of the old one is sent the trail whole.
TEST_F(CockpitTest, TheTrailIsSentAsTheNewPointsOnly) {
    Start();
    Advance(std::chrono::seconds(2));
    const json first = State()["world"];
    ASSERT_TRUE(first["stations"].is_array());
    // trail_start to trail_end is the range of points sent; the trail holds exactly that many.
    const uint64_t end = first["trail_end"];
    const uint64_t epoch = first["trail_epoch"];
    ASSERT_GT(end, 0u);
    EXPECT_EQ(first["trail"].size(), end - first["trail_start"].get<uint64_t>());
    // Asks for points from end onward in the same epoch, with stations=0 so the station list is
    // left out (null).
    const std::string since =
        "?trail_from=" + std::to_string(end) + "&epoch=" + std::to_string(epoch) + "&stations=0";
    const json none = State(since)["world"];
    EXPECT_TRUE(none["stations"].is_null());
    EXPECT_EQ(none["trail"].size(), 0u);
    Advance(std::chrono::seconds(2));
    const json more = State(since)["world"];
    // New points begin where the last reply ended.
    EXPECT_EQ(more["trail_start"], end);
    EXPECT_EQ(more["trail"].size(), more["trail_end"].get<uint64_t>() - end);
    EXPECT_GE(more["trail"].size(), 1u);
    // A reset starts a new epoch, so the old epoch in the query gets the whole trail from 0.
    PostOk("/api/reset", json::object());
    const json restarted = State(since)["world"];
    EXPECT_NE(restarted["trail_epoch"], epoch);
    EXPECT_EQ(restarted["trail_start"], 0);
    // A non-number, a negative number and an exponent form are each refused with 400.
    for (const char* bad : {"?trail_from=x", "?trail_from=-1", "?epoch=1e3"}) {
        const httplib::Result result = bench_.client->Get(std::string("/api/state") + bad);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << bad;
    }
}

TEST_F(CockpitTest, FlightRequestsAreCheckedWholeAndShowOnTheMap) {
    Start();
    // One request may set several flight values at once; each shows in the world state.
    PostOk("/api/fly", {{"command", "heading"},
                        {"heading", 90},
                        {"speed", 200},
                        {"nav2", "BRK"},
                        {"adf", ""},
                        {"wind", {{"from", 0}, {"knots", 20}}},
                        {"gps", {"ROKIL"}}});
    const json world = State()["world"];
    EXPECT_EQ(world["aircraft"]["command"], "heading");
    EXPECT_EQ(world["aircraft"]["commanded_heading"], 90);
    EXPECT_EQ(world["aircraft"]["speed"], 200);
    EXPECT_EQ(world["radios"]["nav2"], "BRK");
    EXPECT_EQ(world["radios"]["adf"], "");
    EXPECT_EQ(world["plan"]["waypoints"], json({"ROKIL"}));
    EXPECT_EQ(world["wind"]["knots"], 20);

    // Each bad request must be refused with 400 and an error containing the given phrase.
    const struct {
        json body;
        const char* says;
    } bad[] = {
        {{{"command", "loop"}}, "command must be"},
        {{{"speed", -5}}, "speed must be a number from 0 to 400"},
        {{{"altitude", "high"}}, "altitude must be"},
        {{{"nav1", "OBI"}}, "nav1 cannot receive OBI, a ndb"},
        {{{"adf", "XXX"}}, "no station 'XXX'"},
        {{{"gps", {"KEMBO", 3}}}, "identifiers are texts"},
        {{{"wind", {{"from", 10}}}}, "wind takes"},
        {{{"flaps", 10}}, "unknown flight setting 'flaps'"},
        // Refused whole: the good speed does not go through with the bad command.
        {{{"speed", 100}, {"command", "loop"}}, "command must be"},
    };
    for (const auto& [body, says] : bad) {
        auto [status, reply] = Post("/api/fly", body);
        EXPECT_EQ(status, 400) << body.dump();
        EXPECT_NE(reply.value("error", "").find(says), std::string::npos) << reply.dump();
    }
    // None of the refused requests changed the speed, including the one whose speed alone was
    // valid.
    EXPECT_EQ(State()["world"]["aircraft"]["speed"], 200);
}

// The bounds the page is told (/api/info's flight_bounds) are the ones a flight request is held
// to: each edge is taken and a step past it refused, naming the bound.
TEST_F(CockpitTest, TheFlightBoundsThePageIsToldAreTheOnesKept) {
    Start();
    const httplib::Result result = bench_.client->Get("/api/info");
    ASSERT_TRUE(result && result->status == 200);
    const json bounds = json::parse(result->body)["flight_bounds"];
    ASSERT_TRUE(bounds.contains("wind")) << bounds.dump();
    // A request of one value: the wind's two go together, the other at its lowest.
    const auto request = [&](const std::string& key, double value) {
        if (!bounds["wind"].contains(key)) {
            return json{{key, value}};
        }
        json wind = json::object();
        for (const auto& [name, bound] : bounds["wind"].items()) {
            wind[name] = name == key ? value : bound["lowest"].get<double>();
        }
        return json{{"wind", wind}};
    };
    // Merges the wind's bounds into the top level, so five bounds are tested in one loop.
    json flat = bounds;
    flat.erase("wind");
    flat.update(bounds["wind"]);
    EXPECT_EQ(flat.size(), 5u) << bounds.dump();
    for (const auto& [key, bound] : flat.items()) {
        const double lowest = bound["lowest"].get<double>();
        const double highest = bound["highest"].get<double>();
        PostOk("/api/fly", request(key, lowest));
        PostOk("/api/fly", request(key, highest));
        // One past each edge is refused, and the error names the key.
        for (const double past : {lowest - 1, highest + 1}) {
            auto [status, reply] = Post("/api/fly", request(key, past));
            EXPECT_EQ(status, 400) << key << " " << past;
            EXPECT_NE(reply.value("error", "").find(key + " must be a number from"),
                      std::string::npos)
                << reply.dump();
        }
    }
}

// Any value a kind can hold goes in, also NaN, infinities and bytes beyond ASCII, and the state
// keeps answering with valid JSON: the gauge's texts escaped byte by byte.
TEST_F(CockpitTest, InjectsAnyValueAndKeepsAnsweringValidJson) {
    Start();
    // Paused, so only the explicit step moves the gauge.
    PostOk("/api/pause", {{"paused", true}});
    // Non-finite numbers go in as the strings "nan" and "-inf" and come back the same way.
    PostOk("/api/set", {{"name", "Nav1DmeDistance"}, {"value", "nan"}, {"hold", true}});
    PostOk("/api/set", {{"name", "Nav2RelBearing"}, {"value", "-inf"}, {"hold", true}});
    PostOk("/api/set", {{"name", "Nav1ToFrom"}, {"value", 7}, {"hold", true}});
    PostOk(
        "/api/set",
        {{"name", "Nav1Ident"}, {"value", "\xC3\x84\xC3\x96\xC3\x9C\xE2\x9C\x88"}, {"hold", true}});
    PostOk("/api/set", {{"name", "Nav1Signal"}, {"value", 1}, {"hold", true}});
    PostOk("/api/step", {{"ticks", 20}});
    const json state = State();
    EXPECT_EQ(state["variables"]["Nav1DmeDistance"], "nan");
    EXPECT_EQ(state["variables"]["Nav2RelBearing"], "-inf");
    EXPECT_EQ(state["variables"]["Nav1ToFrom"], 7);
    EXPECT_EQ(state["holds"].size(), 5u);
    const std::string ident = state["texts"]["CdiIdentReadout"].get<std::string>();
    // A starts-with test. Bytes beyond ASCII appear as \xHH text, so the first byte, C3, reads
    // "\xC3".
    EXPECT_EQ(ident.rfind("\\xC3\\x84", 0), 0u) << ident;

    PostOk("/api/release", {{"name", "Nav1Ident"}});
    EXPECT_EQ(State()["holds"].size(), 4u);
    PostOk("/api/release", {{"all", true}});
    EXPECT_TRUE(State()["holds"].empty());
    // A variable that is not held cannot be released, and hold must be a boolean.
    EXPECT_EQ(Post("/api/release", {{"name", "Altitude"}}).first, 400);
    EXPECT_EQ(Post("/api/set", {{"name", "Heading"}, {"value", 1}, {"hold", "yes"}}).first, 400);
}

// A frame the page already has is not drawn again: its ETag comes back as a 304.
TEST_F(CockpitTest, AFrameThatHasNotChangedIsNotSentAgain) {
    Start();
    // Paused, so the frame stays the same between requests.
    PostOk("/api/pause", {{"paused", true}});
    const httplib::Result first = bench_.client->Get("/frame.png?size=200");
    ASSERT_TRUE(first && first->status == 200);
    const std::string tag = first->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    const httplib::Result same =
        bench_.client->Get("/frame.png?size=200", {{"If-None-Match", tag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    EXPECT_TRUE(same->body.empty());
    // The size is part of the frame, so the tag of size 200 does not match size 400.
    const httplib::Result larger =
        bench_.client->Get("/frame.png?size=400", {{"If-None-Match", tag}});
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->status, 200) << "another size is another frame";
    // The click, then one tick, change the source the gauge shows, so the old tag no longer
    // matches.
    PostOk("/api/click", {{"control", "NAV"}});
    PostOk("/api/step", {{"ticks", 1}});
    const httplib::Result moved =
        bench_.client->Get("/frame.png?size=200", {{"If-None-Match", tag}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 200) << "the gauge shows another source";
}

// The page keeps two frame requests under way: requests that find the same frame being encoded
// wait for it and all get the one PNG, whole, and the next request takes it from the cache.
TEST_F(CockpitTest, RequestsForTheSameFrameAtOnceAllGetIt) {
    Start();
    PostOk("/api/pause", {{"paused", true}});
    struct Answer {
        int status = 0;
        std::string tag;
        std::string body;
    };
    constexpr int Requests = 4;
    std::vector<Answer> answers(Requests);
    std::vector<std::thread> threads;
    for (int i = 0; i < Requests; ++i) {
        // Each thread uses its own client and writes only its own slot of answers, joined before
        // the reads.
        threads.emplace_back([this, &answers, i] {
            httplib::Client client(BenchAddress, bench_.port);
            client.set_read_timeout(30);
            if (const httplib::Result result = client.Get("/frame.png?size=900")) {
                answers[i] = {.status = result->status,
                              .tag = result->get_header_value("ETag"),
                              .body = result->body};
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Answer& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.tag, answers[0].tag);
        EXPECT_EQ(answer.body, answers[0].body);
    }
    // Bytes 1 to 3 of a PNG signature spell "PNG".
    EXPECT_EQ(answers[0].body.substr(1, 3), "PNG");
    const httplib::Result again = bench_.client->Get("/frame.png?size=900");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, answers[0].body);
}

// Runs the bench on a copy of the module in a temporary folder, named by process id so concurrent
// runs keep apart. The copy can then be replaced while the bench runs.
class ReloadTest : public CockpitTest {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("ehsi_reload_test_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        module_ = (folder_ / "qvd_kx2207a.so").string();
        fs::copy_file(EHSI_MODULE_PATH, module_);
    }
    void TearDown() override {
        Shut();
        fs::remove_all(folder_);
    }
    // Puts a file in the module's place by renaming, as a build or an install does.
    void Replace(const std::string& bytes_from) {
        // Copying to a side file and renaming it over the module replaces the module in one step,
        // so a partly copied file is never in the module's place.
        const fs::path next = folder_ / "next.so";
        fs::copy_file(bytes_from, next, fs::copy_options::overwrite_existing);
        fs::rename(next, module_);
    }

    fs::path folder_;
    std::string module_;
};

// After a rebuild, the held value, the world and the tick carry over. A broken file is refused
// without counting a reload, and the previous module keeps running; a good file afterwards reloads
// again.
TEST_F(ReloadTest, ANewBuildIsLoadedAtThePassBoundaryAndABrokenOneIsNot) {
    BenchOptions options;
    options.module = module_;
    Start(options);
    PostOk("/api/set", {{"name", "Nav2Ident"}, {"value", "HELD"}, {"hold", true}});
    PostOk("/api/fly", {{"speed", 250}});
    Advance(1s);
    const double tick = State()["tick"].get<double>();

    Replace(EHSI_MODULE_PATH);
    // The next state request finds the replaced module already loaded.
    json state = State();
    EXPECT_EQ(state["module"]["reloads"], 1);
    EXPECT_FALSE(state["module"]["failed"].get<bool>());
    EXPECT_NE(state["module"]["status"].get<std::string>().find("reloaded"), std::string::npos);
    EXPECT_EQ(state["variables"]["Nav2Ident"], "HELD") << "the held value carries over";
    EXPECT_EQ(state["world"]["aircraft"]["speed"], 250) << "so does the world";
    EXPECT_GE(state["tick"].get<double>(), tick) << "and the tick";

    const fs::path broken = folder_ / "broken.bin";
    std::ofstream(broken) << "not a module";
    Replace(broken.string());
    state = State();
    EXPECT_TRUE(state["module"]["failed"].get<bool>());
    EXPECT_NE(state["module"]["status"].get<std::string>().find("runs on"), std::string::npos)
        << state["module"].dump();
    EXPECT_EQ(state["module"]["reloads"], 1);
    Advance(1s);
    // The old module still evaluates its readouts after the refused reload.
    EXPECT_EQ(State()["readouts"].size(), 11u) << "the module before still runs";

    Replace(EHSI_MODULE_PATH);
    state = State();
    EXPECT_FALSE(state["module"]["failed"].get<bool>());
    EXPECT_EQ(state["module"]["reloads"], 2);
}

TEST_F(CockpitTest, SeeksInAScenarioBothWays) {
    // A scenario of 180 seconds with one event, at 5 seconds, that sets the heading to 123.
    const fs::path file = fs::temp_directory_path() / ("ehsi_seek_" + std::to_string(getpid()));
    std::ofstream(file) << "title = \"Seek\"\nduration = 180\n[[events]]\nat = 5\n"
                           "set = { Heading = 123 }\n";
    BenchOptions options;
    options.scenario = file.string();
    Start(options);
    // Under a scenario there is no world to fly, so a flight request gets 409.
    EXPECT_TRUE(State()["world"].is_null());
    EXPECT_EQ(Post("/api/fly", {{"speed", 100}}).first, 409);
    PostOk("/api/seek", {{"seconds", 6}});
    json state = State();
    EXPECT_NEAR(state["scenario"]["seconds"].get<double>(), 6.0, 0.1);
    EXPECT_EQ(state["variables"]["Heading"], 123);
    // Seeking back replays from the start, so the event at 5 seconds has not happened yet.
    PostOk("/api/seek", {{"seconds", 1}});
    state = State();
    EXPECT_NEAR(state["scenario"]["seconds"].get<double>(), 1.0, 0.1);
    EXPECT_EQ(state["variables"]["Heading"], 0) << "seeking back plays the start again";
    // Seeking past the 180-second duration is refused.
    EXPECT_EQ(Post("/api/seek", {{"seconds", 181}}).first, 400);
    fs::remove(file);
}

// The reference covers every variable, and the committed docs/variables.md is the one the build
// writes into the build tree.
TEST_F(CockpitTest, TheVariableReferenceCoversTheCatalogueAndMatchesTheDocs) {
    Start();
    const httplib::Result result = bench_.client->Get("/api/reference");
    ASSERT_TRUE(result && result->status == 200);
    const json reference = json::parse(result->body);
    // One entry per catalogue variable, each with a non-empty sign.
    EXPECT_EQ(reference["variables"].size(), CatalogueCount);
    for (const json& variable : reference["variables"]) {
        EXPECT_FALSE(variable["sign"].get<std::string>().empty()) << variable.dump();
    }
    EXPECT_FALSE(reference["conventions"].empty());
    // Reads the whole file in binary so line endings compare byte for byte; a file that cannot be
    // opened reads as empty.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string committed = read(std::string(EHSI_SOURCE_DIR) + "/docs/variables.md");
    const std::string built = read(EHSI_VARIABLE_REFERENCE);
    // The built file must match what the catalogue gives now, and the committed docs must match
    // the built file.
    EXPECT_EQ(built, ReferenceMarkdown()) << EHSI_VARIABLE_REFERENCE << " is stale: rebuild";
    EXPECT_EQ(committed, built) << "docs/variables.md differs from the catalogue's reference; "
                                   "copy "
                                << EHSI_VARIABLE_REFERENCE << " over it";
}

}  // namespace
}  // namespace ehsi::serve
