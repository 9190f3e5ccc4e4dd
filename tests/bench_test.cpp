// Tests of the bench without its HTTP layer: calls answered in JSON, the one refusal of a request
// that needs a module, the frame's tag of what is drawn, the seek's limit and a reload that keeps
// the gauge's own selections, and the state stream's events; used by CTest.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "serve/bench.h"

namespace ehsi::serve {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, gone with it.
class Folder {
  public:
    Folder()
        : path_(fs::temp_directory_path() / ("ehsi-bench-test-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

class BenchTest : public ::testing::Test {
  protected:
    // A bench over the test's own copy of the module, on a clock the test moves.
    void Start(const std::string& scenario = "") {
        fs::copy_file(EHSI_MODULE_PATH, module_, fs::copy_options::overwrite_existing);
        BenchOptions options;
        options.module = module_.string();
        options.art = EHSI_ART_DIR;
        options.scenario = scenario;
        options.now = [this] { return Bench::Clock::time_point(std::chrono::nanoseconds(now_)); };
        std::string error;
        bench_ = Bench::Create(options, &error);
        ASSERT_TRUE(bench_) << error;
    }

    Answer Call(Needs needs, Bench::Handler handler, const Json& body = Json::object()) {
        return bench_->Call(needs, handler, body);
    }
    Json Ok(Needs needs, Bench::Handler handler, const Json& body = Json::object()) {
        const Answer answer = Call(needs, handler, body);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body;
    }
    std::string Tag() {
        FrameWork work;
        EXPECT_FALSE(bench_->TakeFrame(300, "", &work).has_value());
        return work.tag;
    }
    std::string Annunciator() {
        return Ok(Needs::Module, &Bench::State)["annunciator"].value("name", "");
    }

    Folder folder_;
    fs::path module_ = folder_ / "module.so";
    int64_t now_ = 1'000'000'000;
    std::unique_ptr<Bench> bench_;
};

// With no module loaded, every request that needs one gets the same 503 naming why, from the one
// place that refuses it; those that need none still answer.
TEST_F(BenchTest, EveryRequestThatNeedsAModuleIsRefusedAlikeWithoutOne) {
    Start();
    fs::remove(module_);
    EXPECT_EQ(Call(Needs::Nothing, &Bench::Reset).status, 500);
    const Bench::Handler needing[] = {&Bench::State, &Bench::Set, &Bench::Click, &Bench::Failure,
                                      &Bench::Step};
    for (const Bench::Handler handler : needing) {
        const Answer answer = Call(Needs::Module, handler, {{"name", "Heading"}, {"value", 1}});
        EXPECT_EQ(answer.status, 503);
        EXPECT_NE(answer.body.value("error", "").find("no module loaded (cannot read"),
                  std::string::npos)
            << answer.body.dump();
    }
    FrameWork work;
    const std::optional<Answer> frame = bench_->TakeFrame(300, "", &work);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 503);
    EXPECT_EQ(Ok(Needs::Nothing, &Bench::Info)["largest_frame"], LargestFrame);
}

// A still gauge keeps its frame's tag while its readouts are rebuilt pass after pass; what it
// shows changing (a click on NAV) changes the tag.
TEST_F(BenchTest, TheFrameTagNamesWhatIsDrawnNotWhenItWasRebuilt) {
    Start();
    Ok(Needs::CatchUp, &Bench::Fly, {{"speed", 0}, {"wind", {{"from", 0}, {"knots", 0}}}});
    Ok(Needs::Module, &Bench::Step, {{"ticks", 90}});
    const std::string still = Tag();
    for (int second = 0; second < 3; ++second) {
        Ok(Needs::Module, &Bench::Step, {{"ticks", 18}});
        EXPECT_EQ(Tag(), still) << "after " << second + 1 << " s more";
    }
    Ok(Needs::Module, &Bench::Click, {{"control", "NAV"}});
    Ok(Needs::Module, &Bench::Step, {{"ticks", 2}});
    EXPECT_NE(Tag(), still);
}

// The world flies on the clock whoever asks: Live() runs the passes due, and says when the next
// falls due, so that passes keep their period whenever the caller woke.
TEST_F(BenchTest, TheWorldFliesLiveWithoutARequest) {
    Start();
    const double tick = Ok(Needs::Module, &Bench::State)["tick"];
    now_ += 1'000'000'000;
    bench_->Live();
    now_ += 1'000'000'000;
    bench_->Live();
    EXPECT_TRUE(Ok(Needs::Nothing, &Bench::Info)["design_size"].is_number());
    EXPECT_EQ(Ok(Needs::Nothing, &Bench::State)["tick"].get<double>(), tick + 36);

    using std::chrono::milliseconds;
    now_ += Bench::Period.count() * 3 / 2;  // a pass and a half: the next is half a period off
    const std::chrono::nanoseconds due = bench_->Live();
    EXPECT_EQ(Ok(Needs::Nothing, &Bench::State)["tick"].get<double>(), tick + 37);
    EXPECT_GT(due, Bench::Period / 2);
    EXPECT_LT(due, Bench::Period / 2 + milliseconds(2));
    Ok(Needs::CatchUp, &Bench::Pause, {{"paused", true}});
    EXPECT_EQ(bench_->Live(), Bench::Period) << "a standing clock is looked at once a period";
}

// A seek replays at most MaxSeekTicks: further is refused with the limit named, and a long
// scenario is reached in steps onward from where it stands.
TEST_F(BenchTest, ALongSeekIsRefusedWithTheLimitAndTakenInSteps) {
    const fs::path scenario = folder_ / "long.toml";
    std::ofstream(scenario) << "title = \"Long\"\nduration = 3600\nstart_tick = 100\n"
                               "[initial]\nHeading = 10.0\n";
    Start(scenario.string());
    const double limit = static_cast<double>(MaxSeekTicks) / 18.0;
    const Answer far = Call(Needs::CatchUp, &Bench::Seek, {{"seconds", limit + 60}});
    EXPECT_EQ(far.status, 400);
    EXPECT_NE(far.body.value("error", "").find(std::to_string(MaxSeekTicks / 18) + " s"),
              std::string::npos)
        << far.body.dump();
    EXPECT_EQ(Ok(Needs::CatchUp, &Bench::Seek, {{"seconds", limit - 60}})["seconds"], limit - 60);
    EXPECT_EQ(Ok(Needs::CatchUp, &Bench::Seek, {{"seconds", limit + 60}})["seconds"], limit + 60);
    // Back to before the start of the replay, and back again further than the limit from it.
    EXPECT_EQ(Ok(Needs::CatchUp, &Bench::Seek, {{"seconds", 30}})["seconds"], 30);
    EXPECT_EQ(Call(Needs::CatchUp, &Bench::Seek, {{"seconds", 3000}}).status, 400);
}

// A rebuilt module is loaded at the next pass and the gauge's own selections (NAV's source) carry
// over, made again by the clicks that made them.
TEST_F(BenchTest, AReloadKeepsTheGaugesSelections) {
    Start();
    const std::string before = Annunciator();
    Ok(Needs::Module, &Bench::Click, {{"control", "NAV"}});
    Ok(Needs::Module, &Bench::Step, {{"ticks", 2}});
    const std::string selected = Annunciator();
    ASSERT_NE(selected, before);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a new modification time
    fs::copy_file(EHSI_MODULE_PATH, module_, fs::copy_options::overwrite_existing);
    bench_->Live();
    const Json module = Ok(Needs::Module, &Bench::State)["module"];
    EXPECT_EQ(module["reloads"], 1) << module.dump();
    Ok(Needs::Module, &Bench::Step, {{"ticks", 2}});
    EXPECT_EQ(Annunciator(), selected);
}

// A module caught half-written (the linker still at it) is never handed to the loader: the one
// before runs on, and the page is told why, naming the person's file rather than the private
// copy. Once whole, it loads.
TEST_F(BenchTest, AHalfWrittenModuleIsRefusedAndTheRunningOneKept) {
    Start();
    std::string whole;
    {
        std::ifstream in(EHSI_MODULE_PATH, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 32'768u);
    for (const size_t written : {size_t{16}, size_t{16'384}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(written);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ofstream(module_, std::ios::binary | std::ios::trunc).write(whole.data(), written);
        bench_->Live();
        const Json state = Ok(Needs::Module, &Bench::State);
        EXPECT_TRUE(state["module"]["failed"].get<bool>());
        const std::string status = state["module"]["status"];
        EXPECT_NE(status.find(module_.string() + " is not a whole module"), std::string::npos)
            << status;
        EXPECT_EQ(status.find("ehsi-serve-"), std::string::npos) << status;
        EXPECT_EQ(state["readouts"].size(), 11u) << "the module before runs on";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ofstream(module_, std::ios::binary | std::ios::trunc).write(whole.data(), whole.size());
    bench_->Live();
    EXPECT_EQ(Ok(Needs::Module, &Bench::State)["module"]["reloads"], 1);
}

// What a stream sends of a change: the members that changed, by key or by index, and a whole
// value only where the page could not merge it into what it holds.
TEST(StateChanges, CarryOnlyWhatChangedAndWholeWhatCannotBeMerged) {
    const struct {
        const char* name;
        Json before;
        Json after;
        std::optional<Json> changes;
    } cases[] = {
        {"equal", Json{{"a", 1}, {"b", {1, 2}}}, Json{{"a", 1}, {"b", {1, 2}}}, std::nullopt},
        {"a member", Json{{"a", 1}, {"b", 2}}, Json{{"a", 1}, {"b", 3}}, Json{{"b", 3}}},
        {"a member deep down", Json{{"w", {{"x", {{"y", 1}, {"z", 2}}}}}},
         Json{{"w", {{"x", {{"y", 1}, {"z", 5}}}}}}, Json{{"w", {{"x", {{"z", 5}}}}}}},
        {"an element of an array as long", Json{{"r", {"a", "b", "c"}}},
         Json{{"r", {"a", "B", "c"}}}, Json{{"r", {{"1", "B"}}}}},
        {"an array grown, whole", Json{{"r", {1}}}, Json{{"r", {1, 2}}}, Json{{"r", {1, 2}}}},
        {"a key gone: the object in place", Json{{"h", {{"x", 1}, {"y", 2}}}},
         Json{{"h", {{"x", 1}}}}, Json{{"h", {{"=", {{"x", 1}}}}}}},
        {"a key come: the object in place", Json{{"h", Json::object()}}, Json{{"h", {{"x", 1}}}},
         Json{{"h", {{"=", {{"x", 1}}}}}}},
        {"null to an object", Json{{"s", nullptr}}, Json{{"s", {{"t", 1}}}},
         Json{{"s", {{"=", {{"t", 1}}}}}}},
        {"an object to null", Json{{"s", {{"t", 1}}}}, Json{{"s", nullptr}}, Json{{"s", nullptr}}},
        {"a number to a text", Json{{"v", 1.5}}, Json{{"v", "nan"}}, Json{{"v", "nan"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Changes(c.before, c.after), c.changes) << c.name;
    }
}

// The event's name and its data, from the text a stream sends.
std::pair<std::string, Json> ParseEvent(const std::string& text) {
    const size_t name = text.find("event: ");
    const size_t data = text.find("\ndata: ");
    if (name == std::string::npos || data == std::string::npos || !text.ends_with("\n\n")) {
        ADD_FAILURE() << "not an event: " << text.substr(0, 200);
        return {};
    }
    return {text.substr(name + 7, data - name - 7),
            Json::parse(text.substr(data + 7, text.size() - data - 9))};
}

// A page's stream: the whole state once, stations and trail included; then with each pass what
// changed and only the trail's new points; nothing at all while nothing changes; and an end when
// the streams are ended.
TEST_F(BenchTest, AStreamSendsTheStateOnceThenWhatChanged) {
    Start();
    StateStream stream;
    const auto [first_name, first] = ParseEvent(*bench_->NextEvent(&stream, {}));
    EXPECT_EQ(first_name, "state");
    ASSERT_TRUE(first["world"].is_object());
    EXPECT_FALSE(first["world"]["stations"].empty());
    EXPECT_FALSE(first.contains("elements")) << "the page does not show the elements' records";
    EXPECT_TRUE(first["frame"].is_string());
    const uint64_t trail_end = first["world"]["trail_end"].get<uint64_t>();

    EXPECT_EQ(bench_->NextEvent(&stream, std::chrono::milliseconds(20)), "")
        << "nothing changed, nothing sent";

    // Three seconds of flight: the tick has moved, and the trail (a point every two seconds) grown.
    for (int second = 0; second < 3; ++second) {
        now_ += 1'000'000'000;
        bench_->Live();
    }
    const auto [name, change] = ParseEvent(*bench_->NextEvent(&stream, {}));
    EXPECT_EQ(name, "change");
    EXPECT_GT(change["tick"].get<double>(), first["tick"].get<double>());
    EXPECT_FALSE(change.contains("readouts") && change["readouts"].is_array())
        << "readouts that changed go by index: " << change.dump();
    ASSERT_TRUE(change.contains("world")) << change.dump();
    EXPECT_FALSE(change["world"].contains("stations"));
    ASSERT_TRUE(change["world"].contains("trail")) << change.dump();
    const Json& trail = change["world"]["trail"];
    EXPECT_GT(trail.size(), 0u);
    EXPECT_EQ(trail.size(), change["world"]["trail_end"].get<uint64_t>() - trail_end)
        << "only the new points";

    // A request that changes nothing the page shows sends nothing; one that does sends that.
    Ok(Needs::Module, &Bench::State);
    EXPECT_EQ(bench_->NextEvent(&stream, std::chrono::milliseconds(20)), "");
    Ok(Needs::CatchUp, &Bench::Pause, {{"paused", true}});
    const auto [paused_name, paused] = ParseEvent(*bench_->NextEvent(&stream, {}));
    EXPECT_EQ(paused, (Json{{"paused", true}})) << "only what changed";

    bench_->EndStreams();
    EXPECT_EQ(bench_->NextEvent(&stream, std::chrono::seconds(5)), std::nullopt);
}

// A stream of a bench that has no module says why once, and starts afresh with the whole state
// when a module is loaded again.
TEST_F(BenchTest, AStreamWithoutAModuleSaysWhyAndStartsAgainWithOne) {
    Start();
    fs::copy_file(module_, folder_ / "kept.so");
    fs::remove(module_);
    EXPECT_EQ(Call(Needs::Nothing, &Bench::Reset).status, 500);
    StateStream stream;
    const auto [name, refusal] = ParseEvent(*bench_->NextEvent(&stream, {}));
    EXPECT_EQ(name, "refused");
    EXPECT_NE(refusal.value("error", "").find("no module loaded"), std::string::npos);
    now_ += 1'000'000'000;
    bench_->Live();
    EXPECT_EQ(bench_->NextEvent(&stream, std::chrono::milliseconds(20)), "") << "said once";
    fs::copy_file(folder_ / "kept.so", module_);
    Ok(Needs::Nothing, &Bench::Reset);
    EXPECT_EQ(ParseEvent(*bench_->NextEvent(&stream, {})).first, "state");
}

}  // namespace
}  // namespace ehsi::serve
