// Tests of the bench without its HTTP layer: calls answered in JSON, the one refusal of a request
// that needs a module, the frame's tag of what is drawn, the seek's limit and a reload that keeps
// the gauge's own selections; used by CTest.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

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

// The world flies on the clock whoever asks: Live() runs the passes due.
TEST_F(BenchTest, TheWorldFliesLiveWithoutARequest) {
    Start();
    const double tick = Ok(Needs::Module, &Bench::State)["tick"];
    now_ += 1'000'000'000;
    bench_->Live();
    now_ += 1'000'000'000;
    bench_->Live();
    EXPECT_TRUE(Ok(Needs::Nothing, &Bench::Info)["design_size"].is_number());
    EXPECT_EQ(Ok(Needs::Nothing, &Bench::State)["tick"].get<double>(), tick + 36);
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

}  // namespace
}  // namespace ehsi::serve
