// The bench server's cockpit: the world it flies, the flight and hold requests, seeking in a
// scenario, the variable reference, and the module reloaded live when its file changes.
#include <utility>

#include "serve/http_reply.h"
#include "serve/bench_world.h"
#include "serve/reference.h"
#include "serve/server.h"
#include "world/world_toml.h"

namespace ehsi::serve {

using http::Refuse;
using http::Reply;

// Reads the built-in BenchWorld text when the options name no world file, else the named file. On
// failure the message starts with where the world came from; when the error carries a line number
// the colon joins it with no space. cockpit_ is replaced only once the world has been read.
bool BenchServer::SetUpWorld(std::string* error) {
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

// The copy is marked as running only after it loads. The call log is turned off, and the hook
// re-applies every held value to the variables before each update, so holds outlast a reload.
std::unique_ptr<host::Host> BenchServer::LoadCopy(const std::string& copy, std::string* error) {
    std::unique_ptr<host::Host> host = host::Host::Load(copy, error);
    if (!host) {
        return nullptr;
    }
    module_files_.set_running(copy);
    host->set_call_log(false);
    host->set_before_update([this](host::VariableStore& variables) { holds_.Apply(variables); });
    return host;
}

// Does nothing unless watching is on, a module is running and its file has changed. When the
// changed file cannot be copied, the old host keeps running and the failure is reported as status.
void BenchServer::WatchModule() {
    if (!options_.watch_module || !host_ || !module_files_.Changed()) {
        return;
    }
    std::string error;
    const std::string copy = module_files_.Copy(&error);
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
// carry over, the world and the held values were never the host's, and a scenario is played again
// up to where it stood. Should the new copy not load after all, the old copy is loaded again.
void BenchServer::ReloadModule(const std::string& copy) {
    // Everything that must carry over is read before the host is dropped; a scenario tick of -1
    // marks that no scenario run existed.
    const HostSnapshot snapshot = HostSnapshot::Of(*host_);
    const int64_t scenario_tick = run_ ? run_->tick() : -1;
    const std::string previous = module_files_.running();
    run_.reset();
    host_.reset();
    std::string error;
    host_ = LoadCopy(copy, &error);
    // If the new copy fails, the previous copy is loaded again. Should that also fail, host_ stays
    // null and load_error_ keeps both messages; the return skips the status and the pass.
    module_failed_ = !host_;
    if (!host_) {
        std::string again;
        host_ = LoadCopy(previous, &again);
        if (!host_) {
            load_error_ = error + "; the module before could not be loaded again: " + again;
            return;
        }
    }
    // The snapshot goes onto whichever host loaded, the new copy or the previous one.
    snapshot.Restore(*host_);
    key_events_seen_ = 0;
    std::string stopped;
    // The scenario restarts and steps until it reaches its old tick or a step fails, e.g. a run at
    // tick 300 is stepped from its start up to 300. Step errors are dropped, and why the run
    // stopped is appended to the status.
    if (scenario_tick >= 0 && StartScenario(&stopped)) {
        std::string ignored;
        while (run_->tick() < scenario_tick && run_->Step(&ignored)) {
        }
    }
    frame_tag_.clear();
    if (module_failed_) {
        module_status_ = "the changed module did not load (" + error + "); the one before runs on";
    } else {
        // Counts only reloads that brought in the new copy.
        ++reloads_;
        module_status_ = "module reloaded (" + std::to_string(reloads_) +
                         "): the variables, the world and the held values carried over";
    }
    if (!stopped.empty()) {
        module_status_ += "; " + stopped;
    }
    Note(module_status_);
    Pass();
}

Json BenchServer::ModuleJson() const {
    return {
        {"file", module_files_.path()}, {"watched", options_.watch_module}, {"reloads", reloads_},
        {"status", module_status_},     {"failed", module_failed_},
    };
}

// Seeking to the current tick or earlier, or with no run, reloads through Load first. Then passes
// run until the run reaches the tick, or until the run is gone. If Load fails, nothing moves.
void BenchServer::SeekTo(uint64_t tick) {
    if (!run_ || static_cast<int64_t>(tick) <= run_->tick()) {
        std::string error;
        if (!Load(&error)) {
            return;
        }
    }
    while (run_ && run_->tick() < static_cast<int64_t>(tick)) {
        Pass();
    }
}

// A world exists only when no scenario drives the variables, so its absence answers 409. The bench
// is caught up under the lock before the flight request is applied.
void BenchServer::Fly(const Json& request, httplib::Response& response) {
    const Json* body = &request;
    std::lock_guard lock(mutex_);
    if (!cockpit_) {
        Refuse(response, 409, "a scenario drives the variables: there is no world to fly");
        return;
    }
    CatchUp();
    std::string error;
    if (!cockpit_->Fly(*body, &error)) {
        Refuse(response, 400, error);
        return;
    }
    Reply(response, 200, cockpit_->AircraftJson());
}

// The body is checked before the lock is taken. "all" counts only when it is exactly JSON true,
// and then any name is ignored. Without it, an unknown or non-string name answers 400.
void BenchServer::Release(const Json& request, httplib::Response& response) {
    const Json* body = &request;
    const Json name = body->value("name", Json());
    const bool all = body->value("all", Json(false)) == Json(true);
    const CatalogueEntry* entry =
        name.is_string() ? host::FindByName(name.get<std::string>()) : nullptr;
    if (!all && !entry) {
        Refuse(response, 400, "name the variable to release, or send \"all\": true");
        return;
    }
    std::lock_guard lock(mutex_);
    CatchUp();
    if (all) {
        holds_.Clear();
    } else {
        holds_.Release(entry->token);
    }
    Reply(response, 200, {{"holds", holds_.ToJson()}});
}

// Duration in seconds is the scenario's ticks divided by TicksPerSecond. The negated test also
// rejects NaN. The seconds-to-tick cast truncates any fraction. A reload inside SeekTo can leave
// no host, which answers 503. A run that has ended reports the full duration.
void BenchServer::Seek(const Json& request, httplib::Response& response) {
    const Json* body = &request;
    std::lock_guard lock(mutex_);
    if (!scenario_) {
        Refuse(response, 409, "there is no scenario to seek in");
        return;
    }
    const double duration = static_cast<double>(scenario_->duration) / design::TicksPerSecond;
    const Json seconds = body->value("seconds", Json());
    if (!seconds.is_number() || !(seconds.get<double>() >= 0.0) ||
        seconds.get<double>() > duration) {
        Refuse(response, 400, "seconds must be a number from 0 to " + std::to_string(duration));
        return;
    }
    CatchUp();
    SeekTo(static_cast<uint64_t>(seconds.get<double>() * design::TicksPerSecond));
    if (!host_) {
        Refuse(response, 503, "no module loaded (" + load_error_ + ")");
        return;
    }
    Reply(response, 200, {{"seconds", run_ ? run_->seconds() : duration}, {"tick", host_->tick()}});
}

void BenchServer::Reference(const httplib::Request&, httplib::Response& response) {
    Reply(response, 200, ReferenceJson());
}

}  // namespace ehsi::serve
