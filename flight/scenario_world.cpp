// A scenario's navigation world: the [world] table, read by the world's own reader with its places
// kept, and the events that act on it (a flight command, a heading to fly, radios tuned by
// identifier, a new GPS flight plan), each checked against the stations the table holds.
#include <cmath>
#include <cstdio>

#include "flight/scenario_reader.h"
#include "world/world_toml.h"

namespace ehsi::flight::scenario_file {

bool Reader::ReadWorld(const toml::table& root, Scenario* out) {
    const toml::node* node = root.get("world");
    if (!node) {
        return true;
    }
    const toml::table* table = node->as_table();
    if (!table) {
        return Fail(node->source(), "'world' is a table: [world]");
    }
    world::World read;
    world::WorldError why;
    if (!world::ReadWorld(*table, &read, &why)) {
        // A table the file only implies (by [world.aircraft] alone) has no place of its own: the
        // key that implies it stands for it.
        if (why.line <= 0) {
            return Fail(root.find("world")->first.source(), why.message);
        }
        return Fail(SourcePlace{.line = why.line, .column = why.column}, why.message);
    }
    out->world = std::move(read);
    world_ = &*out->world;
    return true;
}

// Over a world, a value the world writes is laid over it every tick, to the end of the scenario
// unless the event says until when; anything else (the courses, the heading bug) is set once and
// left to the knobs.
void Reader::MarkHeld(Action* set) const {
    if (world_ && world::Writes(set->token)) {
        set->hold = true;
        set->end_tick = ToTheEnd;
    }
}

bool Reader::ReadWorldEvent(const Event& event, std::vector<Action>* actions) {
    const std::string kind(event.what.str());
    if (!world_) {
        return Fail(event.what.source(),
                    "'" + kind + "' acts on a world: the scenario needs a [world] table");
    }
    if (kind == "tune") {
        return ReadTune(event, actions);
    }
    Action action = event.base;
    const bool read = kind == "fly"       ? ReadFly(event, &action)
                      : kind == "heading" ? ReadHeading(event, &action)
                                          : ReadPlan(event, &action);
    if (read) {
        actions->push_back(std::move(action));
    }
    return read;
}

bool Reader::ReadFly(const Event& event, Action* action) {
    std::string names;
    if (const toml::value<std::string>* name = event.body.as_string()) {
        if (const std::optional<world::FlightCommand> command =
                world::FindFlightCommand(name->get())) {
            action->kind = ActionKind::Fly;
            action->command = *command;
            return true;
        }
    }
    for (size_t i = 0; i < world::FlightCommandCount; ++i) {
        names += std::string(i ? ", " : "") + "\"" + world::FlightCommandNames[i] + "\"";
    }
    return Fail(event.body.source(), "'fly' takes one of " + names);
}

bool Reader::ReadHeading(const Event& event, Action* action) {
    const std::optional<double> heading =
        event.body.is_number() ? event.body.value<double>() : std::nullopt;
    if (!heading || !std::isfinite(*heading) || *heading < 0.0 || *heading > 360.0) {
        return Fail(event.body.source(), "'heading' takes the heading to fly, from 0 to 360");
    }
    action->kind = ActionKind::Fly;
    action->command = world::FlightCommand::HeadingHold;
    action->heading = *heading == 360.0 ? 0.0 : *heading;
    return true;
}

// One action for each radio the table names, in the file's order.
bool Reader::ReadTune(const Event& event, std::vector<Action>* actions) {
    const toml::table* radios = event.body.as_table();
    if (!radios || radios->empty()) {
        return Fail(event.body.source(),
                    "'tune' takes a table of radios, such as { nav1 = \"BRK\" }");
    }
    for (const auto& [key, value] : InFileOrder(*radios)) {
        Action action = event.base;
        action.kind = ActionKind::Tune;
        size_t radio = 0;
        while (radio < std::size(TunableRadios) && key->str() != TunableRadios[radio].name) {
            ++radio;
        }
        if (radio == std::size(TunableRadios)) {
            return Fail(key->source(), "unknown radio '" + std::string(key->str()) +
                                           "'; the radios are nav1, nav2 and adf");
        }
        const toml::value<std::string>* ident = value->as_string();
        if (!ident) {
            return Fail(value->source(), "a radio is tuned to a station's identifier, or \"\"");
        }
        std::string why;
        if (!world::CheckTuning(*world_, TunableRadios[radio].receiver, ident->get(), &why)) {
            return Fail(value->source(), "tune." + std::string(key->str()) + ": " + why);
        }
        action.radio = static_cast<Radio>(radio);
        action.ident = ident->get();
        actions->push_back(std::move(action));
    }
    return true;
}

bool Reader::ReadPlan(const Event& event, Action* action) {
    const toml::array* list = event.body.as_array();
    if (!list) {
        return Fail(
            event.body.source(),
            "'gps' takes a flight plan: a list of identifiers, such as [\"BRK\", \"WPT1\"]");
    }
    action->kind = ActionKind::Plan;
    for (const toml::node& item : *list) {
        const toml::value<std::string>* ident = item.as_string();
        if (!ident) {
            return Fail(item.source(), "a waypoint is a station's identifier in quotes");
        }
        if (!world::FindStation(*world_, ident->get())) {
            return Fail(item.source(), "'" + ident->get() + "' names no station");
        }
        action->plan.push_back(ident->get());
    }
    return true;
}

}  // namespace ehsi::flight::scenario_file
