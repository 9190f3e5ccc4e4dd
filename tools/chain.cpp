// `ehsi chain`: a fixed flight through a few update passes, printed as the element chain with
// what each callback returned: the quick look at a build.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "panel/element_access.h"
#include "host/host.h"
#include "host/sample_flight.h"
#include "tools/commands.h"

namespace ehsi::tools {

namespace {

// The tokens an element names, in the order the host refreshes them.
std::string OwnVariableNames(const ElementHeader* element) {
    std::string out;
    // Tokens are printed by their catalogue name. Null records and Token::None are skipped, so
    // they add neither a name nor a comma.
    for (const HostVariable* record : OwnVariables(element)) {
        if (!record || record->token == Token::None) {
            continue;
        }
        const CatalogueEntry* entry = FindCatalogueEntry(record->token);
        if (!out.empty()) {
            out += ",";
        }
        // A token the catalogue does not know is printed as its number, so the list still shows
        // it.
        out += entry ? entry->name : std::to_string(static_cast<uint32_t>(record->token));
    }
    return out.empty() ? "-" : out;
}

// Builds one element's column from its last callback values. Only axes that have a value are
// printed, each with %g. Sliders and sprites name each axis, as "x=3 y=4", while other kinds print
// the bare number. A string element adds its text in quotes, and a hidden one adds "(hidden)".
// With nothing to print it returns "-".
std::string Values(const host::Host& host, size_t index) {
    const host::ElementResult& result = host.result(index);
    // Names for axes 0, 1 and 2, in the order of result.value.
    static const char* const axis_names[] = {"x", "y", "rot"};
    std::string out;
    char buffer[64];
    const bool several =
        result.element->kind == ElementKind::Slider || result.element->kind == ElementKind::Sprite;
    for (size_t axis = 0; axis < result.value.size(); ++axis) {
        if (!result.has_value[axis]) {
            continue;
        }
        // The temporary std::string built for the axis label lives until the end of the full
        // expression, so its c_str() stays valid while snprintf reads it.
        std::snprintf(buffer, sizeof buffer, "%s%s%g", out.empty() ? "" : " ",
                      several ? (std::string(axis_names[axis]) + "=").c_str() : "",
                      result.value[axis]);
        out += buffer;
    }
    if (result.element->kind == ElementKind::String) {
        out += " \"" + host.text(static_cast<host::Element>(index)) + "\"";
    }
    if (result.hidden) {
        out += " (hidden)";
    }
    return out.empty() ? "-" : out;
}

// Returns 1 when the module does not load. Otherwise it sets up the sample flight, runs four
// passes in which the clock advances one tick before each Update, and prints one row per element.
int RunChain(const std::string& module) {
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::Load(module, &error);
    if (!host) {
        std::fprintf(stderr, "ehsi chain: %s\n", error.c_str());
        return 1;
    }
    host::SetUpSampleFlight(host->variables());
    for (int pass = 0; pass < 4; ++pass) {
        host->AdvanceTicks(1);
        host->Update();
    }
    std::printf("gauge \"%s\", design size %u, %zu elements, after 4 update passes\n\n",
                host->gauge().name, host->gauge().design_size, host->element_count());
    std::printf("%-3s %-24s %-7s %-10s %-7s %-42s %s\n", "#", "element", "kind", "position",
                "flags", "own variables", "last callback values");
    for (size_t i = 0; i < host->element_count(); ++i) {
        const ElementHeader* e = host->result(i).element;
        char position[24];
        std::snprintf(position, sizeof position, "%d,%d", e->x, e->y);
        // Elements past the host's table of names get "?" instead of an index out of its range.
        const char* name = i < host::ElementCount ? host::ElementNames[i] : "?";
        // Rows are numbered from 1. HiddenBit is masked out of the flags because the values column
        // already says "(hidden)".
        std::printf("%-3zu %-24s %-7s %-10s 0x%-5x %-42s %s\n", i + 1, name,
                    ElementKindName(e->kind), position, e->flags & ~HiddenBit,
                    OwnVariableNames(e).c_str(), Values(*host, i).c_str());
    }
    return 0;
}

}  // namespace

// The module path lives in a shared_ptr: the parser writes into it while parsing, and the returned
// closure still owns it and reads the parsed value after this function has returned.
CommandRun AddChain(CLI::App* command) {
    command->footer(
        "Loads the module, sets up a fixed flight, runs four update passes and prints every\n"
        "element of the chain: its kind, position, flags, the variables it names and what its\n"
        "callbacks returned last.");
    auto module = std::make_shared<std::string>(EHSI_MODULE_PATH);
    command->add_option("--module", *module, "the gauge module to load (a native shared object)")
        ->type_name("PATH")
        ->capture_default_str();
    return [module] { return RunChain(*module); };
}

}  // namespace ehsi::tools
