// The reference of the variables a person may set, generated from the catalogue: name, token,
// kind, unit, sign convention, the range the bench's world produces and the value without a
// signal; and beside it the gauge's deliberate conventions, so that a person checking numbers can
// tell them from faults. The page serves it, and the build writes it to docs/variables.md.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "panel/variables.h"

namespace ehsi::serve {

// What the catalogue does not say about a variable.
struct VariableNotes {
    Token token;
    const char* sign;         // which way is positive, or how the value reads
    const char* world_range;  // what the bench's world writes
    const char* no_signal;    // what the world writes without a station, or the store's default
};

// One deliberate convention of the gauge that looks like a fault at first sight.
struct GaugeConvention {
    const char* what;
    const char* why;
};

const VariableNotes* NotesFor(Token token);

nlohmann::ordered_json ReferenceJson();
std::string ReferenceMarkdown();

}  // namespace ehsi::serve
