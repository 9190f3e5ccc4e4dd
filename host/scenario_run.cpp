// Running a scenario tick by tick: each step applies the timeline's typed actions and ramp values
// to the host's variables by token, then runs one update pass. Nothing is looked up by name or
// parsed here; the reader did that once.
#include <cmath>
#include <cstdio>

#include "host/scenario.h"
#include "host/variable_store.h"

namespace ehsi::host {

double RampValue(const Action& ramp, double start, uint64_t tick) {
    const double from = ramp.has_from ? ramp.from : start;
    double value;
    if (tick >= ramp.end_tick) {
        value = ramp.to;
    } else if (tick <= ramp.tick) {
        value = from;
    } else {
        const double part =
            static_cast<double>(tick - ramp.tick) / static_cast<double>(ramp.end_tick - ramp.tick);
        value = from + (ramp.to - from) * part;
    }
    if (ramp.wrap > 0.0) {
        value = std::fmod(value, ramp.wrap);
        if (value < 0.0) {
            value += ramp.wrap;
        }
    }
    return value;
}

ScenarioRun::ScenarioRun(const Scenario& scenario, Host& host)
    : scenario_(scenario), host_(host), ramp_start_(scenario.actions.size(), 0.0) {
    for (const Action& action : scenario_.initial) {
        host_.variables().Set(action.token, action.typed);
    }
}

bool ScenarioRun::Step(std::string* /*error*/) {
    if (finished()) {
        return false;
    }
    ++tick_;
    applied_.clear();
    const auto now = static_cast<uint64_t>(tick_);
    // In file order: what happens now, and the ramps that run through now.
    for (size_t i = 0; i < scenario_.actions.size() && scenario_.actions[i].tick <= now; ++i) {
        const Action& action = scenario_.actions[i];
        if (action.kind == ActionKind::Ramp) {
            RunRamp(i, now);
        } else if (action.tick == now) {
            Apply(action);
        }
    }
    host_.SetTick(scenario_.start_tick + static_cast<double>(now));
    host_.Update();
    return true;
}

// A ramp's value at a tick within its span; at its first tick it notes where it starts from.
void ScenarioRun::RunRamp(size_t index, uint64_t now) {
    const Action& ramp = scenario_.actions[index];
    if (now > ramp.end_tick) {
        return;
    }
    if (ramp.tick == now) {
        ramp_start_[index] = host_.variables().Number(ramp.token);
        char text[160];
        std::snprintf(text, sizeof text, "ramp %s %g -> %g until %g s", ramp.variable.c_str(),
                      ramp.has_from ? ramp.from : ramp_start_[index], ramp.to,
                      static_cast<double>(ramp.end_tick) / ScenarioTicksPerSecond);
        applied_.push_back(text);
    }
    host_.variables().SetNumber(ramp.token, RampValue(ramp, ramp_start_[index], now));
}

void ScenarioRun::Apply(const Action& action) {
    switch (action.kind) {
        case ActionKind::Set:
            host_.variables().Set(action.token, action.typed);
            applied_.push_back("set " + action.variable + " = " + action.value);
            return;
        case ActionKind::Fail:
            failures_.insert(action.failure);
            applied_.push_back("fail " + std::to_string(action.failure));
            return;
        case ActionKind::Repair:
            failures_.erase(action.failure);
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
            return;
    }
}

}  // namespace ehsi::host
