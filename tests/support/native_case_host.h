// The host substitute in the shape the gauge-case runner and the trace replay drive, so the
// native module runs the same scripts and traces as the Windows DLL.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/cases/run_case.h"

namespace ehsi::test {

class NativeHost {
  public:
    explicit NativeHost(host::Host& host) : host_(host) {}

    void SetNumber(Token token, double value) { host_.variables().SetNumber(token, value); }
    void SetInteger(Token token, uint32_t value) { host_.variables().SetInteger(token, value); }
    // The store cannot take a text back, and a fresh store holds none: null changes nothing.
    void SetText(Token token, const char* text) {
        if (text) {
            host_.variables().SetText(token, text);
        }
    }
    void SetTick(double tick) { host_.SetTick(tick); }

    void Query() { host_.Query(); }
    void Install(uint32_t value) { host_.Install(value); }
    void Initialize() { host_.Initialize(); }
    void Update() { host_.Update(); }
    void Generate(uint32_t value) { host_.Generate(value); }
    void Draw() { host_.Draw(); }
    void Kill() { host_.Kill(); }

    const MouseArea* MouseList() { return host_.gauge().mouse_list; }
    uint32_t CallHandler(const MouseArea& area, MousePoint point, uint32_t flags) {
        return area.handler(&point, flags);
    }

    size_t element_count() const { return host_.element_count(); }
    bool Value(cases::Element element, int axis, double* value) {
        const host::ElementResult& result = host_.result(static_cast<size_t>(element));
        *value = result.value[axis];
        return result.has_value[axis];
    }
    bool Hidden(cases::Element element) {
        return host_.result(static_cast<size_t>(element)).hidden;
    }
    std::string Text(cases::Element element) { return host_.text(element); }

    std::vector<cases::SeenKey> Keys() {
        std::vector<cases::SeenKey> keys;
        for (const host::KeyEventRecord& key : host_.key_events()) {
            keys.push_back({key.id, key.value});
        }
        return keys;
    }
    std::vector<cases::SeenService> Services() {
        std::vector<cases::SeenService> services;
        for (const host::ServiceCall& call : host_.calls()) {
            if (call.service <= host::Service::StandardKill) {
                services.push_back({call.offset, call.element, call.value});
            }
        }
        return services;
    }
    const void* Root() { return host_.result(host::Element::Background).element; }
    // The calls of slots the module has no business calling, since the last time asked.
    std::vector<std::string> Faults() {
        const std::vector<host::ServiceCall>& calls = host_.calls();
        std::vector<std::string> faults;
        for (size_t i = calls_seen_ < calls.size() ? calls_seen_ : 0; i < calls.size(); ++i) {
            if (calls[i].service == host::Service::Unexpected) {
                faults.push_back(cases::Format("call of service slot 0x%X", calls[i].offset));
            }
        }
        calls_seen_ = calls.size();
        return faults;
    }

  private:
    host::Host& host_;
    size_t calls_seen_ = 0;
};

}  // namespace ehsi::test
