// Replays a scenario trace against any host that has just loaded a module: each pass's variables
// are set, its clicks handed to the same mouse-list handlers and its update pass run, and what
// every element shows, and the key events sent, are compared with what the native module showed.
// The native tests replay against the native module; the Windows test host against the DLL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "hostcore/mouse_list.h"
#include "tests/cases/run_case.h"
#include "tests/cases/trace.h"

namespace ehsi::cases {

inline constexpr size_t MaxShownDifferences = 20;

struct ReplayReport {
    size_t scenarios = 0;
    size_t passes = 0;  // passes run and compared
    size_t differing_passes = 0;
    size_t differences = 0;
    // The first MaxShownDifferences in the order found, each the first of its kind (the same
    // element, axis or key events of the same scenario) so that one drift does not hide the rest.
    std::vector<std::string> shown;
    std::set<std::string> kinds_shown;
};

// The host provides what the case runner uses (SetNumber, SetInteger, SetText, MouseList,
// CallHandler, Update, Value, Hidden, Text, Keys, Faults; SetText takes null for no text) and
// element_count(). The label names the host in the differences ("windows").
template <typename Host>
class Replay {
  public:
    Replay(Host& host, const char* label, ReplayReport& report)
        : host_(host), label_(label), report_(report) {}

    void Run(const ScenarioTrace& scenario, size_t element_count) {
        scenario_ = &scenario;
        ++report_.scenarios;
        if (host_.element_count() != element_count) {
            Note(0, "chain",
                 Format("the chain has %zu elements, the native module's %zu",
                        host_.element_count(), element_count));
            return;
        }
        for (const TracePass& pass : scenario.passes) {
            const size_t before = report_.differences;
            RunPass(pass);
            ++report_.passes;
            if (report_.differences != before) {
                ++report_.differing_passes;
            }
        }
    }

  private:
    void RunPass(const TracePass& pass) {
        const size_t keys_before = host_.Keys().size();
        for (const TraceClick& click : pass.clicks) {
            Apply(click.variables);
            const MouseArea* list = host_.MouseList();
            if (click.area >= hostcore::MouseListLength(list) || !list[click.area].handler) {
                Note(pass.tick, "click", Format("mouse list record %u has no handler", click.area));
                continue;
            }
            host_.CallHandler(list[click.area], click.point, click.flags);
        }
        Apply(pass.variables);
        host_.Update();
        const std::vector<SeenKey> keys = host_.Keys();
        CompareKeys(pass, std::vector<SeenKey>(keys.begin() + keys_before, keys.end()));
        for (size_t i = 0; i < pass.elements.size(); ++i) {
            CompareElement(pass.tick, i, pass.elements[i]);
        }
        for (const std::string& fault : host_.Faults()) {
            Note(pass.tick, fault, fault);
        }
    }

    // Sets the variables that differ from what the replay set last; a fresh host reads zero.
    void Apply(const TraceVariables& variables) {
        for (size_t i = 0; i < CatalogueCount; ++i) {
            const TraceValue& v = variables[i];
            if (SameValue(v, applied_[i])) {
                continue;
            }
            const Token token = Catalogue[i].token;
            switch (KindLetter(Catalogue[i].kind)) {
                case 'n':
                    host_.SetNumber(token, v.number);
                    break;
                case 'i':
                    host_.SetInteger(token, v.integer);
                    break;
                default:
                    host_.SetText(token, v.has_text ? v.text.c_str() : nullptr);
                    break;
            }
            applied_[i] = v;
        }
    }

    void CompareKeys(const TracePass& pass, const std::vector<SeenKey>& seen) {
        auto list = [](const std::vector<SeenKey>& keys) {
            std::string text;
            for (const SeenKey& key : keys) {
                text += Format("%s0x%X=%u", text.empty() ? "" : " ", key.id, key.value);
            }
            return "[" + text + "]";
        };
        bool same = seen.size() == pass.keys.size();
        for (size_t i = 0; same && i < seen.size(); ++i) {
            same = seen[i].id == pass.keys[i].id && seen[i].value == pass.keys[i].value;
        }
        if (!same) {
            Note(pass.tick, "keys",
                 Format("key events: native %s, %s %s", list(pass.keys).c_str(), label_,
                        list(seen).c_str()));
        }
    }

    void CompareElement(uint64_t tick, size_t index, const TraceElement& want) {
        const auto element = static_cast<Element>(index);
        const std::string name = index < design::ElementCount ? design::ElementNames[index]
                                                              : Format("element %zu", index);
        auto shown = [](bool has, double value) {
            return has ? Format("%.17g", value) : std::string("no value");
        };
        for (size_t axis = 0; axis < TraceAxes; ++axis) {
            double got = 0.0;
            const bool has = host_.Value(element, static_cast<int>(axis), &got);
            if (has != want.has_value[axis] ||
                (has && DoubleBits(got) != DoubleBits(want.value[axis]))) {
                Note(tick, name + Format(" axis %zu", axis),
                     Format("%s axis %zu: native %s, %s %s", name.c_str(), axis,
                            shown(want.has_value[axis], want.value[axis]).c_str(), label_,
                            shown(has, got).c_str()));
            }
        }
        if (host_.Hidden(element) != want.hidden) {
            Note(tick, name + " hidden",
                 Format("%s: native %s, %s %s", name.c_str(), want.hidden ? "hidden" : "shown",
                        label_, want.hidden ? "shown" : "hidden"));
        }
        const std::string text = host_.Text(element);
        if (text != want.text) {
            Note(tick, name + " text",
                 Format("%s: native text \"%s\", %s \"%s\"", name.c_str(), want.text.c_str(),
                        label_, text.c_str()));
        }
    }

    // A difference; kind names what differs, so only its first sighting is shown.
    void Note(uint64_t tick, const std::string& kind, const std::string& what) {
        ++report_.differences;
        if (report_.shown.size() < MaxShownDifferences &&
            report_.kinds_shown.insert(scenario_->name + " " + kind).second) {
            report_.shown.push_back(Format("%s tick %llu (%.2f s): ", scenario_->name.c_str(),
                                           static_cast<unsigned long long>(tick),
                                           static_cast<double>(tick) / design::TicksPerSecond) +
                                    what);
        }
    }

    Host& host_;
    const char* label_;
    ReplayReport& report_;
    const ScenarioTrace* scenario_ = nullptr;
    TraceVariables applied_;
};

// Replays one scenario against a host that has just loaded the module.
template <typename Host>
void ReplayScenario(const ScenarioTrace& scenario, size_t element_count, Host& host,
                    const char* label, ReplayReport* report) {
    Replay<Host>(host, label, *report).Run(scenario, element_count);
}

}  // namespace ehsi::cases
