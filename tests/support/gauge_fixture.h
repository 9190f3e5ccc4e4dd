// A freshly loaded module in the host substitute for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panel/mouse.h"
#include "host/host.h"

namespace ehsi::test {

// Loads the module anew for each test, so every test starts from the module's initial data.
class GaugeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    host::Host& host() { return *host_; }
    host::VariableStore& vars() { return host_->variables(); }
    void Set(Token token, double value) { vars().SetNumber(token, value); }
    void SetInt(Token token, uint32_t value) { vars().SetInteger(token, value); }
    void SetText(Token token, const std::string& text) { vars().SetText(token, text); }

    // One update pass, as the simulator runs it through the gauge's update routine.
    void Pass() { host_->Update(); }
    const host::ElementResult& Result(host::Element element) { return host_->result(element); }
    double Value(host::Element element, int axis = 0) { return Result(element).value[axis]; }
    bool Hidden(host::Element element) { return Result(element).hidden; }

    // Left clicks on the NAV and BRG buttons, delivered the way the host calls a mouse-list
    // handler (the two areas follow the list's opening parent record).
    void PressNav(int times = 1) {
        for (int i = 0; i < times; ++i) {
            ClickArea(host::ControlInfo(host::Control::Nav).area);
        }
    }
    void PressBrg() { ClickArea(host::ControlInfo(host::Control::Brg).area); }
    void ClickArea(size_t area) {
        const MousePoint point{0, 0};
        host().gauge().mouse_list[area].handler(&point, LeftClick);
    }

    std::unique_ptr<host::Host> host_;
};

}  // namespace ehsi::test
