// Runs one gauge case against any host that loaded the module and lists what went wrong, so the
// same scripts check the native module and the Windows DLL. Clicks are routed with the host core's
// mouse-list walk, the one rule every host follows.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hostcore/mouse_list.h"
#include "tests/cases/case.h"

namespace ehsi::cases {

// A key event or a standard service call as the host saw it.
struct SeenKey {
    uint32_t id;
    uint32_t value;
};
struct SeenService {
    uint32_t offset;
    const void* root;
    uint32_t value;
};

inline std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// Runs the script of one case on a host that has just loaded the module. The host provides:
//   SetNumber(Token, double), SetInteger(Token, uint32_t), SetText(Token, const char*),
//   SetTick(double) Query(), Install(uint32_t), Initialize(), Update(), Generate(uint32_t), Draw(),
//   Kill() const MouseArea* MouseList(); uint32_t CallHandler(const MouseArea&, MousePoint,
//   uint32_t flags) bool Value(Element, int axis, double*): false when the axis got no value in the
//   last pass bool Hidden(Element); std::string Text(Element) std::vector<SeenKey> Keys();
//   std::vector<SeenService> Services(); const void* Root() std::vector<std::string> Faults():
//   anything the host itself caught (a call of a slot the module has no business calling, a routine
//   that left the stack unbalanced)
// Returns one line per failed expectation; empty when the case passes.
template <typename Host>
std::vector<std::string> RunCase(const Case& c, Host& host) {
    std::vector<std::string> failures;
    size_t keys_seen = 0;
    size_t services_seen = 0;
    for (size_t line = 0; line < MaxActions && c.script[line].op != Op::End; ++line) {
        const Action& a = c.script[line];
        auto fail = [&](const std::string& what) {
            failures.push_back(Format("line %zu: ", line + 1) + what);
        };
        const char* element = a.element < Element::Count ? design::ElementName(a.element) : "?";
        switch (a.op) {
            case Op::End:
                break;
            case Op::SetNumber:
                host.SetNumber(a.token, a.number);
                break;
            case Op::SetInteger:
                host.SetInteger(a.token, a.integer);
                break;
            case Op::SetText:
                host.SetText(a.token, a.text);
                break;
            case Op::SetTick:
                host.SetTick(a.number);
                break;
            case Op::Query:
                host.Query();
                break;
            case Op::Install:
                host.Install(a.integer);
                break;
            case Op::Initialize:
                host.Initialize();
                break;
            case Op::Update:
                host.Update();
                break;
            case Op::Generate:
                host.Generate(a.integer);
                break;
            case Op::Draw:
                host.Draw();
                break;
            case Op::Kill:
                host.Kill();
                break;
            case Op::Click: {
                const std::optional<hostcore::Taker> taker =
                    hostcore::FindTaker(host.MouseList(), a.x, a.y, a.integer);
                if (taker) {
                    host.CallHandler(*taker->area.record, taker->local, a.integer);
                }
                break;
            }
            case Op::CallHandler: {
                const MouseArea* list = host.MouseList();
                if (a.integer2 >= hostcore::MouseListLength(list) || !list[a.integer2].handler) {
                    fail(Format("mouse list entry %u has no handler", a.integer2));
                    break;
                }
                host.CallHandler(list[a.integer2], MousePoint{0, 0}, a.integer);
                break;
            }
            case Op::ExpectValue: {
                double got = 0.0;
                if (!host.Value(a.element, a.axis, &got)) {
                    fail(Format("%s axis %d: no value in the last pass", element, a.axis));
                } else if (!(got == a.number)) {
                    fail(Format("%s axis %d: %.17g, expected %.17g", element, a.axis, got,
                                a.number));
                }
                break;
            }
            case Op::ExpectHidden:
                if (host.Hidden(a.element) != (a.integer != 0)) {
                    fail(Format("%s: %s, expected %s", element, a.integer ? "shown" : "hidden",
                                a.integer ? "hidden" : "shown"));
                }
                break;
            case Op::ExpectText: {
                const std::string got = host.Text(a.element);
                if (got != a.text) {
                    fail(Format("%s: text \"%s\", expected \"%s\"", element, got.c_str(), a.text));
                }
                break;
            }
            case Op::ExpectKey: {
                const std::vector<SeenKey> keys = host.Keys();
                if (keys_seen >= keys.size()) {
                    fail(Format("no key event, expected 0x%X value %u", a.integer, a.integer2));
                } else if (keys[keys_seen].id != a.integer || keys[keys_seen].value != a.integer2) {
                    fail(Format("key event 0x%X value %u, expected 0x%X value %u",
                                keys[keys_seen].id, keys[keys_seen].value, a.integer, a.integer2));
                }
                ++keys_seen;
                break;
            }
            case Op::ExpectService: {
                const std::vector<SeenService> services = host.Services();
                if (services_seen >= services.size()) {
                    fail(Format("no service call, expected offset 0x%X", a.integer));
                } else {
                    const SeenService& s = services[services_seen];
                    if (s.offset != a.integer || s.value != a.integer2 || s.root != host.Root()) {
                        fail(Format("service 0x%X (%u)%s, expected 0x%X (%u) with the root",
                                    s.offset, s.value,
                                    s.root == host.Root() ? "" : " not with the root", a.integer,
                                    a.integer2));
                    }
                }
                ++services_seen;
                break;
            }
            case Op::ExpectNoMoreServices: {
                const size_t count = host.Services().size();
                if (count > services_seen) {
                    fail(Format("%zu more service calls than expected", count - services_seen));
                }
                services_seen = count;
                break;
            }
        }
    }
    const std::vector<SeenKey> keys = host.Keys();
    for (size_t i = keys_seen; i < keys.size(); ++i) {
        failures.push_back(Format("unexpected key event 0x%X value %u", keys[i].id, keys[i].value));
    }
    for (const std::string& fault : host.Faults()) {
        failures.push_back(fault);
    }
    return failures;
}

}  // namespace ehsi::cases
