// Running a scenario tick by tick: each step moves the world on when there is one, then applies the
// timeline's typed actions and ramp values to the host's variables by token over what the world
// wrote, then runs one update pass. Nothing is looked up by name or parsed here; the reader did
// that once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "flight/scenario.h"
#include "host/variable_store.h"
#include "host/view.h"

namespace ehsi::flight {

using host::ClickResult;
using host::Host;
using host::MouseButton;
using host::NamedFailures;

namespace {

bool ActsOnWorld(ActionKind kind) {
    return kind == ActionKind::Fly || kind == ActionKind::Tune || kind == ActionKind::Plan;
}

std::string Joined(const std::vector<std::string>& idents) {
    std::string text;
    for (const std::string& ident : idents) {
        text += (text.empty() ? "" : " ") + ident;
    }
    return text;
}

// A direction brought into [0, turn): a remainder a hair below zero would round up to the full
// turn itself, which is 0 again.
double OnTheTurn(double value, double turn) {
    double inside = std::fmod(value, turn);
    if (inside < 0.0) {
        inside += turn;
    }
    return inside < turn ? inside : 0.0;
}

}  // namespace

double RampValue(const Action& ramp, double start, uint64_t tick) {
    const double from = ramp.has_from ? ramp.from : start;
    double change = ramp.to - from;
    if (ramp.wrap > 0.0) {
        // The short way round, at most half a turn; exactly half a turn goes clockwise.
        change = std::remainder(change, ramp.wrap);
        if (change == -ramp.wrap / 2.0) {
            change = ramp.wrap / 2.0;
        }
    }
    double value;
    if (tick >= ramp.end_tick) {
        value = ramp.to;
    } else if (tick <= ramp.tick) {
        value = from;
    } else {
        const double part =
            static_cast<double>(tick - ramp.tick) / static_cast<double>(ramp.end_tick - ramp.tick);
        value = from + change * part;
    }
    return ramp.wrap > 0.0 ? OnTheTurn(value, ramp.wrap) : value;
}

bool CheckFailures(const Scenario& scenario, const Host& host, ScenarioError* error) {
    const std::set<uint32_t> named = NamedFailures(host);
    for (const Action& action : scenario.actions) {
        const bool failure = action.kind == ActionKind::Fail || action.kind == ActionKind::Repair;
        if (!failure || named.contains(action.failure)) {
            continue;
        }
        std::string keys;
        for (uint32_t key : named) {
            keys += (keys.empty() ? "" : " or ") + std::to_string(key);
        }
        *error = {.file = scenario.file,
                  .place = action.place,
                  .message = "no element of the gauge reacts to host failure " +
                             std::to_string(action.failure) + "; " +
                             (named.empty() ? std::string("the gauge names no failures")
                                            : "the failures it names are " + keys)};
        return false;
    }
    return true;
}

ScenarioRun::ScenarioRun(const Scenario& scenario, Host& host)
    : scenario_(scenario),
      host_(host),
      world_(scenario.world),
      ramp_start_(scenario.actions.size(), 0.0) {
    if (world_) {
        world::StoreSettings(world_->radios, host_.variables());
    }
    for (const Action& action : scenario_.initial) {
        host_.variables().Set(action.token, action.typed);
        if (action.hold) {
            Hold(action);
        }
    }
}

bool ScenarioRun::Step(std::string* /*error*/) {
    if (finished()) {
        return false;
    }
    ++tick_;
    applied_.clear();
    notes_.clear();
    const auto now = static_cast<uint64_t>(tick_);
    // The actions of this tick, found where the last tick's ended: no rescan of the timeline.
    first_now_ = next_;
    while (next_ < scenario_.actions.size() && scenario_.actions[next_].tick <= now) {
        ++next_;
    }
    for (; next_note_ < scenario_.notes.size() && scenario_.notes[next_note_].tick <= now;
         ++next_note_) {
        notes_.push_back(scenario_.notes[next_note_].text);
    }
    if (world_) {
        TickWorld(now);
    }
    // In file order: the ramps that run through now (all earlier in the file than what happens
    // now, since the actions stand in time order), then what happens now.
    std::erase_if(running_ramps_, [&](size_t i) { return scenario_.actions[i].end_tick < now; });
    for (size_t i : running_ramps_) {
        RunRamp(i, now);
    }
    for (size_t i = first_now_; i < next_; ++i) {
        const Action& action = scenario_.actions[i];
        if (action.kind == ActionKind::Ramp) {
            RunRamp(i, now);
            running_ramps_.push_back(i);
        } else if (!ActsOnWorld(action.kind)) {
            Apply(action);
        }
    }
    host_.SetTick(scenario_.start_tick + static_cast<double>(now));
    host_.Update();
    return true;
}

// The timeline's commands and tuning reach the world before it moves; the world's readings go
// into the store, but not over what the scenario holds, for as long as it holds it. The first
// tick shows the world as the file sets it up.
void ScenarioRun::TickWorld(uint64_t now) {
    for (size_t i = first_now_; i < next_; ++i) {
        const Action& action = scenario_.actions[i];
        if (ActsOnWorld(action.kind)) {
            ApplyToWorld(action);
        }
    }
    std::erase_if(holds_, [now](const Action* set) { return set->end_tick < now; });
    std::vector<Token> held;
    for (const Action* set : holds_) {
        held.push_back(set->token);
    }
    const world::GpsPlan& plan = world_->radios.gps;
    const size_t leg = plan.active;
    world::Tick(*world_, host_.variables(), now == 0 ? 0.0 : 1.0 / design::TicksPerSecond, held);
    if (plan.active != leg && plan.active < plan.waypoints.size()) {
        applied_.push_back("GPS leg to " + plan.waypoints[plan.active]);
    }
    // The world left the held readings alone; the settings may have moved under a knob.
    for (const Action* set : holds_) {
        host_.variables().Set(set->token, set->typed);
    }
}

// A later hold of the same variable replaces an earlier one.
void ScenarioRun::Hold(const Action& set) {
    std::erase_if(holds_, [&set](const Action* held) { return held->token == set.token; });
    holds_.push_back(&set);
}

// A ramp's value at a tick within its span; at its first tick it notes where it starts from.
void ScenarioRun::RunRamp(size_t index, uint64_t now) {
    const Action& ramp = scenario_.actions[index];
    if (now > ramp.end_tick) {
        return;
    }
    if (ramp.tick == now) {
        // The ramp takes over from any value held over the world.
        std::erase_if(holds_, [&ramp](const Action* held) { return held->token == ramp.token; });
        ramp_start_[index] = host_.variables().Number(ramp.token);
        char text[160];
        std::snprintf(text, sizeof text, "ramp %s %g -> %g until %g s", ramp.variable.c_str(),
                      ramp.has_from ? ramp.from : ramp_start_[index], ramp.to,
                      static_cast<double>(ramp.end_tick) / design::TicksPerSecond);
        applied_.push_back(text);
    }
    host_.variables().SetNumber(ramp.token, RampValue(ramp, ramp_start_[index], now));
}

void ScenarioRun::Apply(const Action& action) {
    switch (action.kind) {
        case ActionKind::Set:
            host_.variables().Set(action.token, action.typed);
            applied_.push_back("set " + action.variable + " = " + action.value);
            if (action.hold) {
                Hold(action);
            }
            return;
        case ActionKind::Fail:
            failures_.insert(action.failure);
            host_.SetFailure(action.failure, true);
            applied_.push_back("fail " + std::to_string(action.failure));
            return;
        case ActionKind::Repair:
            failures_.erase(action.failure);
            host_.SetFailure(action.failure, false);
            applied_.push_back("repair " + std::to_string(action.failure));
            return;
        case ActionKind::Click: {
            const ClickResult click = action.control
                                          ? host_.ClickControl(*action.control, action.button)
                                          : host_.Click(action.x, action.y, action.button);
            std::string text = "click ";
            text += action.control ? ControlInfo(*action.control).name
                                   : std::to_string(click.x) + "," + std::to_string(click.y);
            text += action.button == MouseButton::Left ? " left" : " right";
            if (!click.taken()) {
                text += " (no area takes it)";
            }
            applied_.push_back(text);
            return;
        }
        case ActionKind::Ramp:
        case ActionKind::Fly:
        case ActionKind::Tune:
        case ActionKind::Plan:
            return;
    }
}

void ScenarioRun::ApplyToWorld(const Action& action) {
    world::Aircraft& aircraft = world_->aircraft;
    world::Radios& radios = world_->radios;
    switch (action.kind) {
        case ActionKind::Fly: {
            aircraft.command = action.command;
            std::string text = "fly ";
            text += world::FlightCommandNames[static_cast<size_t>(action.command)];
            if (action.command == world::FlightCommand::HeadingHold) {
                aircraft.commanded_heading = action.heading.value_or(aircraft.heading);
                char heading[16];
                std::snprintf(heading, sizeof heading, " %03.0f", aircraft.commanded_heading);
                text += heading;
            }
            applied_.push_back(text);
            return;
        }
        case ActionKind::Tune: {
            std::string* tuned[] = {&radios.nav1, &radios.nav2, &radios.adf};
            static_assert(std::size(tuned) == static_cast<size_t>(Radio::Count));
            *tuned[static_cast<size_t>(action.radio)] = action.ident;
            applied_.push_back(std::string("tune ") +
                               TunableRadios[static_cast<size_t>(action.radio)].name + " " +
                               (action.ident.empty() ? "off" : action.ident));
            return;
        }
        case ActionKind::Plan:
            radios.gps = {.waypoints = action.plan, .active = 0, .origin = aircraft.position};
            applied_.push_back("GPS plan " +
                               (action.plan.empty() ? "cleared" : Joined(action.plan)));
            return;
        case ActionKind::Set:
        case ActionKind::Ramp:
        case ActionKind::Click:
        case ActionKind::Fail:
        case ActionKind::Repair:
            return;
    }
}

}  // namespace ehsi::flight
