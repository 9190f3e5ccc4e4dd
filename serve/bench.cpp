// The bench without its HTTP: the host substitute on the wall clock, the world or a scenario it
// plays, the page's requests as calls answered in JSON, live reloads and the frame's tag; request
// values are typed once, where they enter.
#include "serve/bench.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "host/typed_value.h"
#include "panel/element_access.h"
#include "panel/mouse.h"
#include "serve/bench_world.h"
#include "serve/reference.h"
#include "world/world_toml.h"

namespace ehsi::serve {

namespace {

using json = Json;

// The page's list of readouts: each string element's text, drawn or not.
json ReadoutsJson(const host::GaugeView& view) {
    // Starts as an empty array, so a gauge with no string element gives the page [] and not null.
    json readouts = json::array();
    for (const host::ElementView& element : view.elements) {
        // Only string elements are listed, and only for them does the cast below read the record
        // as a StringElement.
        if (element.kind() == ElementKind::String) {
            // The colour the gauge paints the text in, from its record (0x00BBGGRR).
            const uint32_t colour =
                reinterpret_cast<const StringElement*>(element.record)->text_colour;
            // Eight bytes hold '#', six hex digits and the terminator; each part is masked to
            // 0..255 and so takes exactly two digits. For example, 0x0000FF00 in the record's
            // 0x00BBGGRR order gives red 0x00, green 0xFF and blue 0x00, so "#00ff00".
            char css[8];
            std::snprintf(css, sizeof css, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                          (colour >> 16) & 0xFF);
            // Each readout is listed whether drawn or not; "drawn" tells the page which of them
            // the gauge shows.
            readouts.push_back({{"name", element.name},
                                {"text", host::EscapedText(element.text)},
                                {"colour", css},
                                {"drawn", element.drawn}});
        }
    }
    return readouts;
}

// The annunciator's picture and name whether or not it is drawn, and whether it is. The view's own
// "annunciator" (the name while drawn) gives way to this fuller record in the state.
json AnnunciatorJson(const host::GaugeView& view) {
    // AnnunciatorName may give null for a picture index it does not name, which the page then
    // receives as JSON null.
    const host::ElementView& annunciator = view[host::Element::SourceAnnunciator];
    const char* name = host::AnnunciatorName(annunciator.image);
    return {
        {"index", annunciator.image},
        {"name", name ? json(name) : json(nullptr)},
        {"drawn", annunciator.drawn},
    };
}

// Null when no scenario is loaded. Ticks become seconds by dividing by TicksPerSecond. Without a
// run (the scenario ended or could not start) "seconds" shows the whole duration, and "note" and
// "note_at" are null.
json ScenarioJson(const flight::Scenario* scenario, const flight::ScenarioRun* run) {
    if (!scenario) {
        return nullptr;
    }
    const double duration = static_cast<double>(scenario->duration) / design::TicksPerSecond;
    const flight::ScenarioNote* note = run ? run->latest_note() : nullptr;
    return {
        {"title", scenario->title},
        {"playing", run != nullptr},
        {"seconds", run ? run->seconds() : duration},
        {"duration", duration},
        {"note", note ? json(note->text) : json()},
        {"note_at", note ? json(static_cast<double>(note->tick) / design::TicksPerSecond) : json()},
    };
}

// A body without "button" means the left button. Any other value, including one that is not a
// string, compares unequal to both names and is refused.
std::optional<host::MouseButton> ParseButton(const json& body, std::string* error) {
    if (!body.contains("button")) {
        return host::MouseButton::Left;
    }
    const json& button = body["button"];
    if (button == "left") {
        return host::MouseButton::Left;
    }
    if (button == "right") {
        return host::MouseButton::Right;
    }
    *error = "button must be \"left\" or \"right\"";
    return std::nullopt;
}

// Integer JSON numbers count too and are read as doubles; infinities and NaN do not count.
bool FiniteNumber(const json& value) {
    return value.is_number() && std::isfinite(value.get<double>());
}

// A member of the body, or null when it has none.
const json& Member(const json& body, const char* key) {
    // The null that stands for an absent member is static, because the function returns a
    // reference that must outlive the call. find on a body that is not an object gives end(), so
    // such a body reads as having no members.
    static const json none;
    const auto found = body.find(key);
    return found == body.end() ? none : *found;
}

// A JSON value as the scalar the variable conversion takes; integers beyond int64 stay numbers.
host::Scalar ScalarOf(const json& value) {
    // The unsigned test comes first because the JSON library also reports unsigned numbers as
    // integers. 2^63, for example, exceeds INT64_MAX and passes on as the double
    // 9.223372036854775808e18.
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        return number <= INT64_MAX ? host::Scalar(static_cast<int64_t>(number))
                                   : host::Scalar(static_cast<double>(number));
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        // The view refers to the body's own string, so the scalar must be used while the body
        // lives, as Set does.
        return std::string_view(value.get_ref<const std::string&>());
    }
    // Booleans, null, arrays and objects pass on as no value; the variable conversion then judges
    // them.
    return std::monostate{};
}

// The controls whose clicks change what the gauge itself holds (its source selections), which a
// reload replays; and how many such clicks a reload replays at most.
bool SelectsSource(host::Control control) {
    // Only NAV and BRG clicks are recorded for a reload to replay.
    return control == host::Control::Nav || control == host::Control::Brg;
}
// Once this many clicks are recorded, Click records no more.
constexpr size_t MaxReplayedClicks = 4096;

}  // namespace

// Every refusal has the same body shape: one "error" member holding the message.
Answer Refusal(int status, const std::string& message) {
    return {.status = status, .body = json{{"error", message}}};
}

// Two views whose tags are equal would draw the same picture, so TakeFrame and the state stream
// use this tag to skip work.
std::string ViewTag(const host::GaugeView& view) {
    // What the renderer reads of the view, and only that: a readout's text, not the tick its
    // callback rebuilt it at; an element's values and picture only while it is drawn.
    std::string drawn;
    // Forty bytes hold the longest "%a," form of a double, such as -0x1.fffffffffffffp+1023 and
    // its comma.
    char number[40];
    for (const host::ElementView& element : view.elements) {
        // The drawn marker goes in first for every element, so hiding or showing an element
        // changes the tag even when it has no text or values.
        drawn += element.drawn ? '|' : '-';
        if (!element.drawn) {
            continue;
        }
        if (element.kind() == ElementKind::String) {
            drawn += element.text;
            // The NUL separates one readout's text from what follows, so "ab" then "c" and "a"
            // then "bc" give different strings.
            drawn += '\0';
            continue;
        }
        for (size_t axis = 0; axis < element.value.size(); ++axis) {
            if (element.has_value[axis]) {
                // "%a" writes a double's exact bits in hex, so any change of value, however small,
                // changes the tag, where a rounded decimal form could hide it.
                std::snprintf(number, sizeof number, "%a,", element.value[axis]);
                drawn += number;
            }
        }
        drawn += std::to_string(element.image);
    }
    // Each active failure adds a marker, as do the annunciator, the TO/FROM state and the failure
    // cross.
    for (uint32_t failure : view.failures) {
        drawn += "f" + std::to_string(failure);
    }
    drawn += "a" + std::to_string(view.annunciator) + "t" + std::to_string(view.to_from) +
             (view.failure_cross ? "x" : "");
    char tag[24];
    // The hash of the whole string, in hex: sixteen digits for a 64-bit size_t, which the 24 bytes
    // hold.
    std::snprintf(tag, sizeof tag, "%zx", std::hash<std::string>{}(drawn));
    return tag;
}

// The size is part of the tag, so the same view drawn at two sizes gives two frames. The double
// quotes give it the form of an HTTP entity tag, which TakeFrame compares with the page's "have".
std::string FrameTag(int size, const host::GaugeView& view) {
    return "\"" + std::to_string(size) + "-" + ViewTag(view) + "\"";
}

// Gives the smallest change that turns before into after, or nothing when they are equal. Two
// objects with the same keys, or two arrays of the same length, give an object of only the changed
// members, with array indices as keys. Any other object comes whole, wrapped in "=", and any other
// value comes as it is. For example, {"a":1,"b":2} to {"a":1,"b":3} gives {"b":3}; [1,2] to [1,5]
// gives {"1":5}; and {"a":1} to {"a":1,"c":2} gives {"=":{"a":1,"c":2}}.
std::optional<Json> Changes(const Json& before, const Json& after) {
    if (before == after) {
        return std::nullopt;
    }
    // Equal sizes and every key of after found in before together mean the same key set.
    const bool same_keys =
        before.is_object() && after.is_object() && before.size() == after.size() &&
        std::all_of(after.items().begin(), after.items().end(),
                    [&](const auto& member) { return before.contains(member.key()); });
    const bool same_length = before.is_array() && after.is_array() && before.size() == after.size();
    if (same_keys || same_length) {
        Json changed = Json::object();
        // Only one of these two loops runs: same_length holds for arrays only and same_keys for
        // objects only.
        for (size_t i = 0; same_length && i < after.size(); ++i) {
            if (std::optional<Json> part = Changes(before[i], after[i])) {
                changed[std::to_string(i)] = std::move(*part);
            }
        }
        for (auto member = after.begin(); same_keys && member != after.end(); ++member) {
            // Unchanged members return nothing and stay out of the result, so a partial change
            // carries only what differs.
            if (std::optional<Json> part = Changes(before[member.key()], member.value())) {
                changed[member.key()] = std::move(*part);
            }
        }
        return changed;
    }
    // A changed object is wrapped so the page can tell a whole replacement from a partial change,
    // which is also an object. A replaced array or scalar cannot be mistaken for one and comes
    // bare.
    if (after.is_object()) {
        return Json{{"=", after}};
    }
    return after;
}

// Loads either the scenario or the world, never both, so exactly one of scenario_ and cockpit_ is
// set. Returns null, with the reason in error, when the bitmaps folder, the scenario or world
// file, the module or the scenario's start fails.
std::unique_ptr<Bench> Bench::Create(const BenchOptions& options, std::string* error) {
    std::error_code ignored;
    // The error_code overload reports a missing or unreadable folder as false instead of throwing.
    if (!std::filesystem::is_directory(options.art, ignored)) {
        *error = "no bitmaps folder at '" + options.art + "'";
        return nullptr;
    }
    std::unique_ptr<Bench> bench(new Bench(options));
    if (!options.scenario.empty()) {
        flight::Scenario scenario;
        flight::ScenarioError scenario_error;
        if (!flight::LoadScenario(options.scenario, &scenario, &scenario_error)) {
            *error = scenario_error.ToString();
            return nullptr;
        }
        bench->scenario_ = std::move(scenario);
    } else if (!bench->SetUpWorld(error)) {
        return nullptr;
    }
    // Load is always called with mutex_ held, here as from Reset and Seek, which run inside Call.
    std::lock_guard lock(bench->mutex_);
    if (!bench->Load(error)) {
        return nullptr;
    }
    return bench;
}

// module_files_ reads the member options_, not the moved-from parameter, so options_ must stay
// declared before module_files_.
Bench::Bench(BenchOptions options) : options_(std::move(options)), module_files_(options_.module) {}

Bench::~Bench() {
    std::lock_guard lock(mutex_);
    // The module goes under the lock, so no request handled at the same time sees it half gone.
    DropHost();
}

// Every request runs under the one lock. Requests that need time to have passed catch up first,
// those that need a module are refused without one, and every handled request (refused or not)
// wakes the state streams afterwards.
Answer Bench::Call(Needs needs, Handler handler, const Json& body) {
    std::lock_guard lock(mutex_);
    if (needs != Needs::Nothing) {
        CatchUp();
    }
    if (needs == Needs::Module && !host_) {
        return NoModule();
    }
    // The handler is a member pointer, called on this bench.
    Answer answer = (this->*handler)(body);
    Changed();
    return answer;
}

void Bench::Changed() {
    // The count only grows; each stream keeps the value it last saw, so one wake-up serves every
    // stream. Callers hold mutex_.
    ++changes_;
    changed_.notify_all();
}

void Bench::EndStreams() {
    std::lock_guard lock(mutex_);
    // Every stream waiting in NextEvent wakes and returns nothing, which ends it.
    streams_ended_ = true;
    changed_.notify_all();
}

// Waits, with the lock released inside wait_until, for a change, the end of the streams or the
// deadline. Returns nothing once the streams have ended, an empty string when the deadline passes
// with nothing new, and otherwise the next event.
std::optional<std::string> Bench::NextEvent(StateStream* stream, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
        changed_.wait_until(lock, until,
                            [&] { return streams_ended_ || changes_ != stream->seen; });
        if (streams_ended_) {
            return std::nullopt;
        }
        if (changes_ == stream->seen) {
            return std::string();
        }
        stream->seen = changes_;
        std::string event = StreamEvent(stream);
        // A change that StreamEvent found nothing in to send goes back to waiting until the
        // deadline, so a caller does not get an empty event early.
        if (!event.empty() || Clock::now() >= until) {
            return event;
        }
    }
}

// The state for a stream leaves out what the page does not show (the elements' own records) and
// what it keeps (the stations, the trail so far); the first event has them.
std::string Bench::StreamEvent(StateStream* stream) {
    // Without a module a stream gets one refusal per outage, not one per change. started is
    // cleared so the first event after a module loads again carries the whole state.
    if (!host_) {
        if (stream->refused) {
            return {};
        }
        stream->refused = true;
        stream->started = false;
        return "event: refused\ndata: " + NoModule().body.dump() + "\n\n";
    }
    stream->refused = false;
    // Query values are text because State parses them as it parses a URL query.
    Json query = {{"elements", "0"}};
    if (stream->started) {
        query["trail_from"] = std::to_string(stream->trail_end);
        query["epoch"] = std::to_string(stream->trail_epoch);
        query["stations"] = "0";
    }
    Json state = State(query).body;
    // The first event is dumped before the trail and the stations are taken out, so it carries
    // them; later events do not.
    const std::string whole = stream->started ? std::string() : state.dump();
    // What the stream compares leaves out the trail (sent as new points), where they start and
    // the stations (sent once).
    Json trail;
    Json trail_start;
    // The world is null when a scenario plays, and then there is no trail to handle.
    if (Json& world = state["world"]; world.is_object()) {
        // Where the trail now ends and its epoch go into the stream's next query, so the next
        // state sends only the points after them.
        stream->trail_end = world["trail_end"].get<uint64_t>();
        stream->trail_epoch = world["trail_epoch"].get<uint64_t>();
        trail = std::move(world["trail"]);
        trail_start = world["trail_start"];
        world.erase("trail");
        world.erase("trail_start");
        world.erase("stations");
    }
    if (!stream->started) {
        stream->started = true;
        // What is kept for comparison lacks the trail and the stations, so new points alone never
        // count as a change.
        stream->sent = std::move(state);
        return "event: state\ndata: " + whole + "\n\n";
    }
    std::optional<Json> changed = Changes(stream->sent, state);
    stream->sent = std::move(state);
    // Nothing the page shows differs, so no event is sent.
    if (!changed) {
        return {};
    }
    // The trail's new points, which the page adds to those it has, and where they start: after
    // a restart of the flight (a new trail_epoch) they are the whole trail.
    if (!trail.empty()) {
        Json& world = (*changed)["world"];
        // When the world was replaced whole, its members sit under "=", and the trail must go in
        // beside them.
        Json& into = world.contains("=") ? world["="] : world;
        into["trail"] = std::move(trail);
        into["trail_start"] = std::move(trail_start);
    }
    return "event: change\ndata: " + changed->dump() + "\n\n";
}

// 503, with the reason the last load failed.
Answer Bench::NoModule() const {
    return Refusal(503, "no module loaded (" + load_error_ + ")");
}

// How long the serving thread should sleep before a pass is next due. Paused, or without a module,
// it sleeps one Period. At T ticks a second with 0.4 of a tick pending, the wait is 0.6/T seconds
// plus a millisecond, kept between 1 ms and Period plus 1 ms.
std::chrono::nanoseconds Bench::Live() {
    std::lock_guard lock(mutex_);
    CatchUp();
    if (paused_ || !host_) {
        return Period;
    }
    // A millisecond late rather than early, so that the pass is due when the thread wakes.
    const auto due = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>((1.0 - pending_ticks_) / design::TicksPerSecond));
    return std::clamp(due + std::chrono::milliseconds(1), std::chrono::nanoseconds(1'000'000),
                      Period + std::chrono::milliseconds(1));
}

// Reads the world file named in the options, or the bench's built-in world when none is named. On
// failure the error names the source, followed by the parser's message.
bool Bench::SetUpWorld(std::string* error) {
    world::World world;
    world::WorldError world_error;
    const bool read = options_.world.empty()
                          ? world::ParseWorld(BenchWorld, &world, &world_error)
                          : world::LoadWorld(options_.world, &world, &world_error);
    if (!read) {
        *error = (options_.world.empty() ? std::string("the bench's world") : options_.world) +
                 (world_error.line > 0 ? ":" : ": ") + world_error.ToString();
        return false;
    }
    cockpit_ = std::make_unique<Cockpit>(std::move(world));
    return true;
}

// Starts the module afresh: counters, logs, recorded clicks and the kept frame go, while held
// values stay (Reset clears those itself). Returns false when the module fails to load, leaving
// host_ null, and also when it loads but its scenario cannot start, leaving host_ set.
bool Bench::Load(std::string* error) {
    DropHost();  // the old module goes before the new one comes (a frame may keep it mapped)
    scenario_failures_.clear();
    passes_ = 0;
    skipped_ = 0;
    key_events_seen_ = 0;
    key_event_count_ = 0;
    key_events_.clear();
    notes_.clear();
    clicks_.clear();
    pending_ticks_ = 0.0;
    frame_tag_.clear();
    // Time before the load is not caught up: the clock counts from now.
    last_ = options_.now();
    const std::string copy = module_files_.Copy(error);
    // What loads is the copy module_files_ made, not the watched file itself.
    host_ = copy.empty() ? nullptr : LoadCopy(copy, error);
    if (!host_) {
        load_error_ = *error;
        return false;
    }
    load_error_.clear();
    bool playing = true;
    if (scenario_) {
        playing = StartScenario(error);
        Note(playing ? "scenario \"" + scenario_->title + "\" starts" : *error);
    } else if (cockpit_) {
        // Without a scenario, the world writes its starting values into the new host's variables.
        cockpit_->Restart(host_->variables());
    }
    // One pass at once, so the first state and frame already show an updated gauge.
    Pass();
    return playing;
}

// The scenario is checked against this host before a run is made. On refusal run_ stays empty, so
// passes only advance the host's ticks.
bool Bench::StartScenario(std::string* error) {
    flight::ScenarioError why;
    if (!flight::CheckFailures(*scenario_, *host_, &why)) {
        *error = "the scenario cannot play on this module: " + why.ToString();
        return false;
    }
    run_ = std::make_unique<flight::ScenarioRun>(*scenario_, *host_);
    return true;
}

std::unique_ptr<host::Host> Bench::LoadCopy(const std::string& copy, std::string* error) {
    std::unique_ptr<host::Host> host = host::Host::Load(copy, error);
    if (!host) {
        return nullptr;
    }
    // The path that runs is recorded, so a reload can go back to it should a new copy not load.
    module_files_.set_running(copy);
    host->set_call_log(false);
    // Held values are written into the variables before every update the host makes.
    host->set_before_update([this](host::VariableStore& variables) { holds_.Apply(variables); });
    // A second reference to the loaded module (the loader counts them): it stays mapped while a
    // frame drawn from its records holds this, after the host has let it go.
    if (void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        // dlclose runs when the last owner lets go: mapped_, or a frame's copy of it in
        // FrameWork::module.
        mapped_ = std::shared_ptr<void>(handle, [](void* module) { dlclose(module); });
    }
    return host;
}

void Bench::DropHost() {
    // The run goes first because it was built on *host_. mapped_ goes last, and only this
    // reference to it: a frame may still hold the module.
    run_.reset();
    host_.reset();
    mapped_.reset();
}

void Bench::Note(std::string text) {
    notes_.push_back(std::move(text));
    // The log keeps the LogLength latest notes; each one past that drops the oldest.
    if (notes_.size() > LogLength) {
        notes_.pop_front();
    }
}

// One tick of the gauge. While a scenario plays, its step advances the host and the world is not
// ticked. When the step fails, or the scenario has ended, the run is dropped and this same pass
// ticks the world and the host normally.
void Bench::Pass() {
    bool stepped = false;
    if (run_) {
        std::string error;
        stepped = run_->Step(&error);
        if (stepped) {
            char when[32];
            // Thirty-two bytes hold the seconds with one decimal and the ": " after them.
            std::snprintf(when, sizeof when, "%.1f s: ", run_->seconds());
            for (const std::string& applied : run_->applied()) {
                Note(when + applied);
            }
            for (const std::string& note : run_->notes()) {
                Note(std::string(when) + "note: " + note);
            }
            // The scenario's changes reach the host; the person's own toggles stay.
            const std::set<uint32_t>& now = run_->failures();
            for (uint32_t key : now) {
                if (!scenario_failures_.contains(key)) {
                    host_->SetFailure(key, true);
                }
            }
            for (uint32_t key : scenario_failures_) {
                if (!now.contains(key)) {
                    host_->SetFailure(key, false);
                }
            }
            scenario_failures_ = now;
        } else {
            Note(error.empty() ? "the scenario has ended; the gauge runs on"
                               : "the scenario stopped: " + error);
            run_.reset();
        }
    }
    if (!stepped) {
        if (cockpit_) {
            cockpit_->Tick(host_->variables());
        }
        host_->AdvanceTicks(1);
        host_->Update();
    }
    ++passes_;
    // Key events raised during this pass join the log before the streams are told.
    SweepKeyEvents();
    Changed();
}

// key_events_seen_ counts how far the host's growing list has been read. Each new record is
// stamped with the host's tick at the sweep, and key_event_count_ goes on counting past what the
// log keeps.
void Bench::SweepKeyEvents() {
    const std::vector<host::KeyEventRecord>& events = host_->key_events();
    for (; key_events_seen_ < events.size(); ++key_events_seen_) {
        key_events_.push_back({.tick = host_->tick(), .event = events[key_events_seen_]});
        ++key_event_count_;
        if (key_events_.size() > LogLength) {
            key_events_.pop_front();
        }
    }
}

// Runs the passes the wall clock says are due. A changed module is taken in first, so the passes
// run on it. Time paused, or without a module, is dropped, so a resume brings no burst of passes.
void Bench::CatchUp() {
    WatchModule();
    const Clock::time_point now = options_.now();
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    if (paused_ || !host_) {
        pending_ticks_ = 0.0;
        return;
    }
    // A clock that steps back adds nothing.
    pending_ticks_ += std::max(0.0, elapsed) * design::TicksPerSecond;
    if (pending_ticks_ < 1.0) {
        return;
    }
    uint64_t due = MaxCatchUpPasses;
    // Whole ticks run and the fraction carries: 2.7 pending runs 2 passes and keeps 0.7. Past the
    // cap, the cap runs and the rest counts as skipped: MaxCatchUpPasses + 100.3 pending runs the
    // cap and adds 100 to skipped_.
    if (pending_ticks_ <= static_cast<double>(MaxCatchUpPasses)) {
        due = static_cast<uint64_t>(pending_ticks_);
        pending_ticks_ -= static_cast<double>(due);
    } else {
        // The 1e18 bound keeps the conversion within uint64.
        skipped_ += static_cast<uint64_t>(std::min(pending_ticks_, 1e18)) - MaxCatchUpPasses;
        pending_ticks_ = 0.0;
    }
    for (uint64_t pass = 0; pass < due; ++pass) {
        Pass();
    }
}

void Bench::WatchModule() {
    // Only a watched module that changed is reloaded, and only while one runs.
    if (!options_.watch_module || !host_ || !module_files_.Changed()) {
        return;
    }
    std::string error;
    const std::string copy = module_files_.Copy(&error);
    // The copy failed, and the running module stays as it was.
    if (copy.empty()) {
        module_failed_ = true;
        module_status_ =
            "the changed module was not loaded (" + error + "); the one before runs on";
        Note(module_status_);
        return;
    }
    ReloadModule(copy);
}

// The new module takes the old one's place at a pass boundary: the variables, tick and failures
// carry over, the gauge's own selections are made again by the clicks that made them, the world
// and the held values were never the host's, and a scenario is played again up to where it stood.
// Should the new copy not load after all, the old copy is loaded again.
void Bench::ReloadModule(const std::string& copy) {
    // The snapshot is taken before the old host goes, since it reads that host.
    const HostSnapshot snapshot = HostSnapshot::Of(*host_);
    // -1 stands for no scenario running, which is different from tick 0.
    const int64_t scenario_tick = run_ ? run_->tick() : -1;
    const std::string previous = module_files_.running();
    DropHost();
    std::string error;
    host_ = LoadCopy(copy, &error);
    // Set even when the fallback below loads; the status then reports the failure.
    module_failed_ = !host_;
    if (!host_) {
        std::string again;
        host_ = LoadCopy(previous, &again);
        // Neither copy loaded: host_ stays null, and requests that need a module are refused with
        // this reason.
        if (!host_) {
            load_error_ = error + "; the module before could not be loaded again: " + again;
            return;
        }
    }
    // Restored before the replay, so the clicks act on the state they first met. Restored again
    // after, so knob changes the clicks made do not stay.
    snapshot.Restore(*host_);
    ReplayClicks();
    // The clicks turned knobs too: the variables go back to what they were.
    snapshot.Restore(*host_);
    // Key events raised by the replay are marked as seen and never enter the log.
    key_events_seen_ = host_->key_events().size();
    std::string stopped;
    // The scenario starts from the beginning and steps, quietly, to the tick it had reached, or
    // until it ends.
    if (scenario_tick >= 0 && StartScenario(&stopped)) {
        std::string ignored;
        while (run_->tick() < scenario_tick && run_->Step(&ignored)) {
        }
    }
    // Cleared so the next frame is drawn from the new module, even if its view tags the same.
    frame_tag_.clear();
    if (module_failed_) {
        module_status_ = "the changed module did not load (" + error + "); the one before runs on";
    } else {
        ++reloads_;
        module_status_ = "module reloaded (" + std::to_string(reloads_) +
                         "): the variables, the world, the held values and the NAV and BRG "
                         "selections carried over";
    }
    if (!stopped.empty()) {
        module_status_ += "; " + stopped;
    }
    Note(module_status_);
    // A pass on the new module, so the state and the streams show it at once.
    Pass();
}

void Bench::ReplayClicks() {
    // Each click goes to the new host as it was made, by name or by position and size; errors are
    // ignored.
    for (const ReplayedClick& click : clicks_) {
        std::string ignored;
        if (!click.control.empty()) {
            host_->ClickControl(click.control, click.button, &ignored);
        } else {
            host_->Click(click.x, click.y,
                         host::DrawnSize{.width = click.size, .height = click.size}, click.button);
        }
    }
    host_->ClearClicks();
}

Json Bench::ModuleJson() const {
    return {
        {"file", module_files_.path()}, {"watched", options_.watch_module}, {"reloads", reloads_},
        {"status", module_status_},     {"failed", module_failed_},
    };
}

// Three outcomes under the lock. A 304 when the page already has this frame. Nothing, with the
// kept picture filled in, when the last drawn frame is this one. Otherwise nothing, with a copy of
// the view, the design size and a module reference, so the drawing can go on after the lock is
// released.
std::optional<Answer> Bench::TakeFrame(int size, const std::string& have, FrameWork* work) {
    std::lock_guard lock(mutex_);
    CatchUp();
    if (!host_) {
        return NoModule();
    }
    host::BuildView(*host_, &view_);
    work->tag = FrameTag(size, view_);
    if (work->tag == have) {
        return Answer{.status = 304, .body = json()};
    }
    if (work->tag == frame_tag_) {
        work->png = frame_png_;
        return std::nullopt;
    }
    // The module reference keeps the records the view points into mapped, even if a reload drops
    // the host meanwhile.
    work->module = mapped_;
    work->view = view_;
    work->design = host_->gauge().design_size;
    return std::nullopt;
}

void Bench::KeepFrame(const std::string& tag, const std::string& png) {
    std::lock_guard lock(mutex_);
    // Only one frame is kept; each call replaces the last.
    frame_tag_ = tag;
    frame_png_ = png;
}

// Gives the kept picture only if it belongs to the tag asked for.
bool Bench::KeptFrame(const std::string& tag, std::string* png) {
    std::lock_guard lock(mutex_);
    if (tag != frame_tag_) {
        return false;
    }
    *png = frame_png_;
    return true;
}

Answer Bench::Info(const Json&) {
    json controls = json::array();
    for (size_t i = 0; i < host::ControlCount; ++i) {
        // A live control's box is its area in the loaded module's mouse list.
        const auto control = static_cast<host::Control>(i);
        const host::BezelControl& info = host::ControlInfo(control);
        // The loaded module's box for the control when it has one. Otherwise a live control gets
        // an empty box and a painted one its painted place.
        const host::Box box = (host_ ? host_->ControlBox(control) : std::nullopt)
                                  .value_or(info.live() ? host::Box{} : info.painted);
        controls.push_back({
            {"name", info.name},
            {"x", box.x},
            {"y", box.y},
            {"width", box.width},
            {"height", box.height},
            {"live", info.live()},
            {"hint", info.hint ? json(info.hint) : json(nullptr)},
        });
    }
    json variables = json::array();
    for (const CatalogueEntry& entry : Catalogue) {
        std::string takes = host::KindTakes[static_cast<size_t>(entry.kind)];
        if (entry.kind == VariableKind::Text) {
            takes += ", up to " + std::to_string(host::LongestText) + " bytes";
        }
        variables.push_back(
            {{"name", entry.name},
             {"token", static_cast<uint32_t>(entry.token)},
             {"kind", VariableKindName(entry.kind)},
             {"unit", entry.unit},
             {"source", VariableSourceNames[static_cast<size_t>(SourceOf(entry.token))]},
             {"takes", takes}});
    }
    // What each failure the gauge names does: the elements it takes off the display, by name.
    json failure_effects = json::object();
    // Each named failure is tried alone against every element's failure list, giving the elements
    // that failure would blank.
    if (host_) {
        host::BuildView(*host_, &view_);
        for (uint32_t key : host::NamedFailures(*host_)) {
            json blanked = json::array();
            for (const host::ElementView& element : view_.elements) {
                if (host::FailedBy(element.record->failures, {key})) {
                    blanked.push_back(element.name);
                }
            }
            failure_effects[std::to_string(key)] = {{"blanks", blanked},
                                                    {"of", view_.elements.size()}};
        }
    }
    // Which kinds of station each receiver hears, for the page's tuning lists.
    json receivers = {{"nav", json::array()}, {"adf", json::array()}};
    for (const world::StationFacts& type : world::StationTypes) {
        // Station types no receiver hears are left out of both lists.
        if (type.receiver != world::Receiver::None) {
            receivers[type.receiver == world::Receiver::Nav ? "nav" : "adf"].push_back(type.name);
        }
    }
    json scenario = nullptr;
    if (scenario_) {
        scenario = {
            {"title", scenario_->title},
            {"description", scenario_->description},
            {"seconds", static_cast<double>(scenario_->duration) / design::TicksPerSecond},
        };
    }
    return {.status = 200,
            .body = {
                {"design_size", host_ ? host_->gauge().design_size : design::DesignSize},
                {"ticks_per_second", design::TicksPerSecond},
                {"smallest_frame", SmallestFrame},
                {"largest_frame", LargestFrame},
                {"largest_gauge", LargestGaugeCss},
                {"trail_length", TrailLength},
                {"max_step", MaxStepTicks},
                {"max_seek", static_cast<double>(MaxSeekTicks) / design::TicksPerSecond},
                {"longest_text", host::LongestText},
                {"flying", cockpit_ != nullptr},
                {"failures", host_ ? host::NamedFailures(*host_) : std::set<uint32_t>{}},
                {"failure_effects", failure_effects},
                {"controls", controls},
                {"receivers", receivers},
                {"flight_bounds", FlightBoundsJson()},
                {"variables", variables},
                {"scenario", scenario},
            }};
}

// A page that has the stations and the trail so far asks for the rest:
// /api/state?trail_from=N&epoch=E&stations=0 (all optional); elements=0 leaves out the elements'
// own records, which the page does not show.
Answer Bench::State(const Json& query) {
    // trail_from and epoch must be decimal text only: a JSON number, "", "12x" or "-1" is refused.
    // Absent, the trail starts at 0 and no epoch is given.
    uint64_t trail_from = 0;
    std::optional<uint64_t> epoch;
    for (const char* key : {"trail_from", "epoch"}) {
        const json& given = Member(query, key);
        if (given.is_null()) {
            continue;
        }
        const std::string text = given.is_string() ? given.get<std::string>() : std::string();
        uint64_t number = 0;
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || failure != std::errc() || end != text.data() + text.size()) {
            return Refusal(400, std::string(key) + " must be a whole number");
        }
        if (std::string_view(key) == "epoch") {
            epoch = number;
        } else {
            trail_from = number;
        }
    }
    // Stations come unless the query says exactly "0".
    const bool stations = Member(query, "stations") != json("0");
    // Callers make sure a module is loaded: Call requires one, and StreamEvent checks before
    // calling.
    const host::Host& host = *host_;
    host::BuildView(host, &view_);
    json variables = json::object();
    for (const CatalogueEntry& entry : Catalogue) {
        variables[entry.name] = VariableJson(host.variables(), entry);
    }
    json key_events = json::array();
    for (const LoggedKeyEvent& logged : key_events_) {
        const char* name = host::KeyEventName(logged.event.id);
        key_events.push_back({
            {"tick", logged.tick},
            {"id", logged.event.id},
            {"name", name ? json(name) : json(nullptr)},
            {"value", host::KeyEventCarriesValue(logged.event.id)
                          ? json(static_cast<int32_t>(logged.event.value))
                          : json(nullptr)},
        });
    }
    json state = {
        {"tick", host.tick()}, {"passes", passes_},      {"skipped_ticks", skipped_},
        {"paused", paused_},   {"variables", variables},
    };
    state.update(host::ViewJson(view_));
    // elements=0 drops the elements' own records, which the stream never sends.
    if (Member(query, "elements") == json("0")) {
        state.erase("elements");
    }
    state["frame"] = ViewTag(view_);
    state["readouts"] = ReadoutsJson(view_);
    state["annunciator"] = AnnunciatorJson(view_);
    state["key_events"] = key_events;
    state["key_event_count"] = key_event_count_;
    state["scenario"] = ScenarioJson(scenario_ ? &*scenario_ : nullptr, run_.get());
    state["notes"] = notes_;
    state["holds"] = holds_.ToJson();
    // Null while a scenario plays, since there is no world then.
    state["world"] = cockpit_ ? cockpit_->MapJson(trail_from, epoch, stations) : json();
    state["module"] = ModuleJson();
    return {.status = 200, .body = std::move(state)};
}

Answer Bench::Reference(const Json&) {
    return {.status = 200, .body = ReferenceJson()};
}

// Checks run in order: the name, the value's presence, the variable, the value's conversion, then
// the hold flag.
Answer Bench::Set(const Json& body) {
    const json& name = Member(body, "name");
    if (!name.is_string()) {
        return Refusal(400, "name must be the text of a variable's name");
    }
    if (!body.contains("value")) {
        return Refusal(400, "value is missing");
    }
    const CatalogueEntry* entry = host::FindByName(name.get<std::string>());
    if (!entry) {
        return Refusal(400, "unknown variable '" + name.get<std::string>() + "'");
    }
    std::string error;
    host::TypedValue value;
    if (!host::ToTypedValue(*entry, ScalarOf(body["value"]), &value, &error)) {
        return Refusal(400, error);
    }
    const json& hold_member = Member(body, "hold");
    if (!hold_member.is_null() && !hold_member.is_boolean()) {
        return Refusal(400, "hold must be true or false");
    }
    // An absent hold means a plain write.
    const bool hold = hold_member.is_boolean() && hold_member.get<bool>();
    // A held value is written before every pass until it is released; a plain one once, and it
    // ends any hold on the variable.
    if (hold) {
        holds_.Hold(entry->token, value);
    } else {
        holds_.Release(entry->token);
    }
    // Written now as well, so the answer and the next pass show it.
    host_->variables().Set(entry->token, value);
    return {
        .status = 200,
        .body = {
            {"name", name}, {"value", VariableJson(host_->variables(), *entry)}, {"held", hold}}};
}

// A click names a control, or gives x and y on a square of size pixels: the gauge's design size
// unless the page sends one.
Answer Bench::Click(const Json& body) {
    std::string error;
    const std::optional<host::MouseButton> button = ParseButton(body, &error);
    if (!button) {
        return Refusal(400, error);
    }
    const bool by_name = body.contains("control");
    if (by_name && !body["control"].is_string()) {
        return Refusal(400, "control must be the text of a control's name");
    }
    double size = host_->gauge().design_size;  // the gauge's own size unless the page says
    if (!by_name) {
        if (!FiniteNumber(Member(body, "x")) || !FiniteNumber(Member(body, "y"))) {
            return Refusal(400, "a click needs a control's name, or x and y as numbers");
        }
        if (body.contains("size")) {
            if (!FiniteNumber(body["size"]) || body["size"].get<double>() <= 0.0) {
                return Refusal(400, "size must be a positive number of pixels");
            }
            size = body["size"].get<double>();
        }
    }
    std::optional<host::ClickResult> click;
    ReplayedClick replay;
    replay.button = *button;
    if (by_name) {
        replay.control = body["control"].get<std::string>();
        click = host_->ClickControl(replay.control, *button, &error);
        if (!click) {
            return Refusal(400, error);
        }
    } else {
        replay.x = body["x"].get<double>();
        replay.y = body["y"].get<double>();
        replay.size = size;
        click = host_->Click(replay.x, replay.y, host::DrawnSize{.width = size, .height = size},
                             *button);
    }
    // Recorded for a reload only when a NAV or BRG control took it, and while the record has room.
    if (click->taken() && click->control && SelectsSource(*click->control) &&
        clicks_.size() < MaxReplayedClicks) {
        clicks_.push_back(std::move(replay));
    }
    host_->ClearClicks();
    // Key events the click raised join the log now, not at the next pass.
    SweepKeyEvents();
    return {.status = 200,
            .body = {
                {"x", click->x},
                {"y", click->y},
                {"on_gauge", click->on_gauge},
                {"control",
                 click->control ? json(host::ControlInfo(*click->control).name) : json(nullptr)},
                {"taken", click->taken()},
                {"area", click->area ? json(*click->area) : json(nullptr)},
            }};
}

Answer Bench::Failure(const Json& body) {
    const json& key = Member(body, "key");
    const json& active = Member(body, "active");
    const std::set<uint32_t> named = host::NamedFailures(*host_);
    if (!key.is_number_unsigned() || !named.contains(static_cast<uint32_t>(
                                         std::min<uint64_t>(key.get<uint64_t>(), UINT32_MAX)))) {
        std::string keys;
        for (uint32_t named_key : named) {
            keys += (keys.empty() ? "" : " or ") + std::to_string(named_key);
        }
        return Refusal(400, "key must be " + keys + ": the host failures the gauge names");
    }
    if (!active.is_boolean()) {
        return Refusal(400, "active must be true or false");
    }
    // After the check the key fits in 32 bits.
    host_->SetFailure(key.get<uint32_t>(), active.get<bool>());
    return {.status = 200, .body = {{"failures", host_->failures()}}};
}

Answer Bench::Reset(const Json&) {
    std::string error;
    // Holds are cleared before the load, which keeps them otherwise.
    holds_.Clear();
    if (!Load(&error)) {
        // With a host the module loaded, and the scenario was what could not start.
        return Refusal(500, host_ ? error : "the module could not be loaded again: " + error);
    }
    return {.status = 200, .body = {{"tick", host_->tick()}, {"paused", paused_}}};
}

// The time until now has run (the route catches up first); from here the clock stands or starts
// afresh.
Answer Bench::Pause(const Json& body) {
    // Call catches up before this runs, so time up to now is played. While paused, each catch-up
    // drops the time and moves the clock on, so a resume starts afresh.
    const json& paused = Member(body, "paused");
    if (!paused.is_boolean()) {
        return Refusal(400, "paused must be true or false");
    }
    paused_ = paused.get<bool>();
    return {.status = 200, .body = {{"paused", paused_}}};
}

Answer Bench::Step(const Json& body) {
    const json& given = Member(body, "ticks");
    // An absent ticks means one pass.
    const json ticks = given.is_null() ? json(1) : given;
    if (!ticks.is_number_integer() || ticks.get<int64_t>() < 1 ||
        ticks.get<int64_t>() > MaxStepTicks) {
        return Refusal(400,
                       "ticks must be a whole number from 1 to " + std::to_string(MaxStepTicks));
    }
    // Passes run even while paused, which is how the page steps a paused gauge.
    for (int64_t tick = 0; tick < ticks.get<int64_t>(); ++tick) {
        Pass();
    }
    return {.status = 200, .body = {{"tick", host_->tick()}, {"passes", passes_}}};
}

Answer Bench::Fly(const Json& body) {
    if (!cockpit_) {
        // 409, because with a scenario there is no cockpit.
        return Refusal(409, "a scenario drives the variables: there is no world to fly");
    }
    std::string error;
    if (!cockpit_->Fly(body, &error)) {
        return Refusal(400, error);
    }
    return {.status = 200, .body = cockpit_->AircraftJson()};
}

Answer Bench::Release(const Json& body) {
    const json& name = Member(body, "name");
    // "all": true clears every hold, whatever the name says.
    const bool all = Member(body, "all") == json(true);
    const CatalogueEntry* entry =
        name.is_string() ? host::FindByName(name.get<std::string>()) : nullptr;
    if (!all && !entry) {
        return Refusal(400, "name the variable to release, or send \"all\": true");
    }
    if (all) {
        holds_.Clear();
    } else {
        holds_.Release(entry->token);
    }
    return {.status = 200, .body = {{"holds", holds_.ToJson()}}};
}

// A seek forward runs on from where the scenario stands; one back plays it again from its start.
// Either replays at most MaxSeekTicks, so a long scenario is sought through in steps.
Answer Bench::Seek(const Json& body) {
    if (!scenario_) {
        return Refusal(409, "there is no scenario to seek in");
    }
    const double duration = static_cast<double>(scenario_->duration) / design::TicksPerSecond;
    const json& seconds = Member(body, "seconds");
    if (!seconds.is_number() || !(seconds.get<double>() >= 0.0) ||
        seconds.get<double>() > duration) {
        return Refusal(400, "seconds must be a number from 0 to " + std::to_string(duration));
    }
    // The target tick is truncated. Seeking back from tick 100 to tick 50 replays 50 ticks from
    // the start; seeking on to 150 replays only the 50 between.
    const auto tick = static_cast<int64_t>(seconds.get<double>() * design::TicksPerSecond);
    const bool onward = run_ && host_ && tick > run_->tick();
    const int64_t replayed = onward ? tick - run_->tick() : tick;
    if (replayed > MaxSeekTicks) {
        char limit[160];
        std::snprintf(limit, sizeof limit,
                      "a seek replays at most %lld s of the scenario (this one %.1f s from %s): "
                      "seek in steps",
                      static_cast<long long>(MaxSeekTicks / design::TicksPerSecond),
                      static_cast<double>(replayed) / design::TicksPerSecond,
                      onward ? "where it stands" : "its start");
        return Refusal(400, limit);
    }
    if (!onward) {
        std::string error;
        // The restart also clears the recorded clicks and the logs. If it fails, the check below
        // answers for it.
        Load(&error);
    }
    // Stops at the target or when the scenario ends, since Pass then drops the run.
    while (run_ && run_->tick() < tick) {
        Pass();
    }
    if (!host_) {
        return NoModule();
    }
    return {.status = 200,
            .body = {{"seconds", run_ ? run_->seconds() : duration}, {"tick", host_->tick()}}};
}

}  // namespace ehsi::serve
