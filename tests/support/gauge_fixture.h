// A freshly loaded module in the host substitute for every test; used by the behaviour tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

    std::unique_ptr<host::Host> host_;
};

}  // namespace ehsi::test
