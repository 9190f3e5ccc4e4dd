// Records a scenario trace: a scenario run through the native module in the host substitute,
// with what the module was given and what it showed in every pass, for replay against another
// build of the module.
#pragma once

#include <string>
#include <vector>

#include "flight/scenario.h"
#include "tests/cases/trace.h"

namespace ehsi::test {

// Loads the module afresh and runs the scenario to its end. False and why when the module does
// not load or the run cannot be traced.
bool RecordScenario(const std::string& module, const flight::Scenario& scenario,
                    const std::string& name, cases::ScenarioTrace* trace, std::string* error);

// Every variable of the catalogue as the store holds it.
cases::TraceVariables TraceSnapshot(const host::VariableStore& variables);

}  // namespace ehsi::test
