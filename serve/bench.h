// The bench itself, with no HTTP in it: the clock, the host and its module, the scenario run or the
// world it flies, the held values, live reloads, the logs and the last frame; every request of the
// page is a call here that answers a status and JSON, so it is tested without sockets.
#pragma once

#include <nlohmann/json.hpp>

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

#include "draw/render.h"
#include "flight/scenario.h"
#include "host/host.h"
#include "host/view.h"
#include "serve/cockpit.h"
#include "serve/reload.h"

namespace ehsi::serve {

// The most update passes one catch-up runs: two seconds' worth. After a longer stall (a machine
// that slept, a debugger) the simulation skips the rest instead of running them all at once.
inline constexpr uint64_t MaxCatchUpPasses = 36;
// The most ticks one step request runs: a minute of simulated time.
inline constexpr int64_t MaxStepTicks = 1080;
// The most ticks one seek replays: twenty minutes of a scenario, about half a second of passes.
// A seek further than that from where the scenario stands (or from its start, going back) is
// refused with the limit named, so that no request holds the bench for longer.
inline constexpr int64_t MaxSeekTicks = 20 * 60 * 18;
// Frame sizes a request may ask for, in pixels square: the largest is what the page asks for when
// its gauge is as large as it draws it (LargestGaugeCss) on a 2x screen.
inline constexpr int SmallestFrame = 16;
inline constexpr int LargestGaugeCss = 900;
inline constexpr int LargestFrame = 2 * LargestGaugeCss;
// The key events and scenario notes the state keeps for the page.
inline constexpr size_t LogLength = 40;

struct BenchOptions {
    std::string module;    // the native module
    std::string art;       // the folder of bitmaps
    std::string scenario;  // a scenario to play from the start; empty to fly the world
    std::string world;     // a TOML file whose [world] table the bench flies; empty for its own
    // A folder the page's files are served from instead of the copies built in, so that a change
    // to the page shows at the browser's next reload; empty for the built-in page.
    std::string web;
    // Reload the module when its file changes, at the next pass boundary.
    bool watch_module = true;
    // The wall clock; tests put a clock of their own here.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// What the bench answers a request: an HTTP status and its JSON body; a refusal's body is
// {"error": why}.
struct Answer {
    int status = 200;
    Json body;
};
Answer Refusal(int status, const std::string& message);

// What a request needs of the bench before its handler runs. Whatever it lacks is refused in
// Bench::Call, in one place: no module loaded is a 503 that says why.
enum class Needs : uint8_t {
    Nothing,  // answered as the bench stands
    CatchUp,  // the passes the clock has run first
    Module,   // those, and a module loaded
};

// One page's stream of the state: what it was last sent, so that each event carries only what has
// changed since. The first event is the whole state, stations and trail included; later ones carry
// the changed members and the trail's new points.
struct StateStream {
    uint64_t seen = 0;  // the bench's change count when the stream last looked
    bool started = false;
    bool refused = false;  // the last event said there is no module
    Json sent;             // the state the page holds, without the stations and the trail
    uint64_t trail_end = 0;
    uint64_t trail_epoch = 0;
};

// What changed from before to after, or nothing when they are equal: of two objects with the same
// keys, or two arrays of the same length, the members that changed, by key or index, each as
// what changed in it; anything else whole, an object as {"=": object} so that the page puts it in
// place of what it held rather than merging the two.
std::optional<Json> Changes(const Json& before, const Json& after);

// A frame to draw off the bench's lock: the view it draws, with the module its records live in kept
// mapped until the drawing is done (a reload meanwhile lets the host go and loads the next).
struct FrameWork {
    std::string tag;
    std::string png;  // set when the bench had this frame already
    std::shared_ptr<void> module;
    host::GaugeView view;
    double design = 0.0;
};

class Bench {
  public:
    using Clock = std::chrono::steady_clock;
    using Handler = Answer (Bench::*)(const Json& body);

    // Loads the module (and the scenario or the world) and runs the first pass; null, and says why,
    // on failure.
    static std::unique_ptr<Bench> Create(const BenchOptions& options, std::string* error);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Runs a handler under the bench's lock once what it needs is there; a GET's handler is given
    // an empty object.
    Answer Call(Needs needs, Handler handler, const Json& body);

    // The time between passes on the wall clock.
    static constexpr std::chrono::nanoseconds Period{1'000'000'000 / design::TicksPerSecond};
    // The clock's passes run now: the world flies live whether or not a page asks. Returns the
    // time until the next pass falls due (a period while the clock stands).
    std::chrono::nanoseconds Live();

    // A frame: under the lock, the tag of what the gauge shows at the size, and either the PNG
    // when the bench has it or the view to draw. An answer instead when there is nothing to draw
    // (304 for the tag the page has, 503 with no module).
    std::optional<Answer> TakeFrame(int size, const std::string& have, FrameWork* work);
    // The next event of a page's stream ("event: ...\ndata: ...\n\n"): the whole state first, then
    // what changed with each pass or request, waiting up to the time for a change. Empty when
    // nothing changed meanwhile; nothing at all once the streams are ended.
    std::optional<std::string> NextEvent(StateStream* stream, std::chrono::milliseconds wait);
    // Ends every stream's wait, and every stream: the server is stopping.
    void EndStreams();

    // A PNG drawn off the lock, kept for the next request of the same tag.
    void KeepFrame(const std::string& tag, const std::string& png);
    // The PNG of the tag when the bench keeps it: a request that waited its turn to draw finds
    // the frame another request drew meanwhile.
    bool KeptFrame(const std::string& tag, std::string* png);

    // The handlers, each run under the lock by Call.
    Answer Info(const Json& body);
    Answer State(const Json& body);
    Answer Reference(const Json& body);
    Answer Set(const Json& body);
    Answer Click(const Json& body);
    Answer Failure(const Json& body);
    Answer Reset(const Json& body);
    Answer Pause(const Json& body);
    Answer Step(const Json& body);
    Answer Fly(const Json& body);
    Answer Release(const Json& body);
    Answer Seek(const Json& body);

  private:
    // A key event the module sent, with the host tick at which it arrived.
    struct LoggedKeyEvent {
        double tick;
        host::KeyEventRecord event;
    };
    // A click that changed what the gauge itself holds (its source selections), replayed on a
    // reloaded module so that its selections carry over.
    struct ReplayedClick {
        std::string control;  // by name, or empty for a point
        double x = 0.0;
        double y = 0.0;
        double size = 0.0;
        host::MouseButton button = host::MouseButton::Left;
    };

    explicit Bench(BenchOptions options);

    // Everything below runs with mutex_ held.
    bool Load(std::string* error);
    bool StartScenario(std::string* error);
    bool SetUpWorld(std::string* error);
    std::unique_ptr<host::Host> LoadCopy(const std::string& copy, std::string* error);
    void DropHost();
    void Pass();
    void CatchUp();
    // Something the page shows may have changed: the streams look.
    void Changed();
    std::string StreamEvent(StateStream* stream);
    void SweepKeyEvents();
    void Note(std::string text);
    void WatchModule();
    void ReloadModule(const std::string& copy);
    void ReplayClicks();
    Json ModuleJson() const;
    Answer NoModule() const;

    const BenchOptions options_;
    std::optional<flight::Scenario> scenario_;

    std::mutex mutex_;
    std::condition_variable changed_;  // with each pass and request, for the streams
    uint64_t changes_ = 0;
    bool streams_ended_ = false;
    std::unique_ptr<host::Host> host_;  // one host holds a module at a time
    std::shared_ptr<void> mapped_;      // host_'s module, for frames to keep while they draw
    std::unique_ptr<flight::ScenarioRun> run_;  // while the scenario plays
    std::string load_error_;                    // why there is no host after a failed reset
    std::set<uint32_t> scenario_failures_;      // the scenario's, as last seen
    host::GaugeView view_;                      // what the gauge shows, rebuilt for each request
    bool paused_ = false;
    Clock::time_point last_;
    double pending_ticks_ = 0.0;  // the part of a tick the clock has run but no pass yet
    uint64_t passes_ = 0;         // since the module was loaded
    uint64_t skipped_ = 0;        // ticks dropped by the catch-up limit
    size_t key_events_seen_ = 0;
    uint64_t key_event_count_ = 0;
    std::deque<LoggedKeyEvent> key_events_;
    std::deque<std::string> notes_;      // what the scenario did, newest last
    std::unique_ptr<Cockpit> cockpit_;   // the world the bench flies; none while a scenario plays
    Holds holds_;                        // the values a person holds, kept across reloads
    std::vector<ReplayedClick> clicks_;  // since the module was loaded, for a reload to replay
    ModuleFiles module_files_;
    uint64_t reloads_ = 0;       // live reloads that took
    std::string module_status_;  // what the last reload did, for the page
    bool module_failed_ = false;
    std::string frame_tag_;  // the last frame's ETag, and the PNG it names
    std::string frame_png_;
};

// A frame's ETag: its size and what the gauge shows (each element's values, pictures and texts,
// the failures and indicators), and nothing else: a still gauge keeps its tag from pass to pass.
std::string FrameTag(int size, const host::GaugeView& view);
// The same of what the gauge shows at any size, for the state: a page asks for a frame when it
// changes.
std::string ViewTag(const host::GaugeView& view);

}  // namespace ehsi::serve
