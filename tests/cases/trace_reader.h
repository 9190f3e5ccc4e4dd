// Reads a scenario trace's text form (tests/cases/trace.h describes it) into passes whose
// variables and element results are complete, checking every line once as it is read.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/cases/trace.h"

namespace ehsi::cases {

// Reads a trace; on failure returns false and says which line is wrong and why.
class TraceReader {
  public:
    // Splits the text on '\n' and hands each line to ReadLine with its 1-based number. It stops at
    // the first line refused and prefixes that number to the reason ReadLine left in why_. *trace
    // is cleared first, so after a failure it holds what was read before the bad line.
    bool Read(std::string_view text, Trace* trace, std::string* error) {
        *trace = Trace{};
        trace_ = trace;
        size_t line_number = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            // Without a newline, the rest of the text is the last line. A trailing newline empties
            // the text and ends the loop, so "a\nb\n" gives two lines, not three.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            ++line_number;
            why_.clear();
            if (!ReadLine(line, line_number)) {
                *error = Format("line %zu: %s", line_number, why_.c_str());
                return false;
            }
        }
        if (line_number < 2) {
            *error = "not a scenario trace: it has no header";
            return false;
        }
        // No pass or scenario line follows the last pass to close it, so it is closed here; a
        // missing update is reported against the last line.
        if (!ClosePass()) {
            *error = Format("line %zu: %s", line_number, why_.c_str());
            return false;
        }
        return true;
    }

  private:
    bool Fail(std::string why) {
        why_ = std::move(why);
        return false;
    }

    // Splits on each single space. "a  b" gives an empty middle field, which later fails to parse;
    // one trailing space is dropped, because the text left after it is empty.
    static std::vector<std::string_view> Fields(std::string_view line) {
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const size_t end = line.find(' ');
            fields.push_back(line.substr(0, end));
            line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        }
        return fields;
    }

    template <typename Number>
    static bool Parse(std::string_view field, Number* value, int base = 10) {
        const char* last = field.data() + field.size();
        const std::from_chars_result result = std::from_chars(field.data(), last, *value, base);
        return !field.empty() && result.ec == std::errc() && result.ptr == last;
    }

    static bool ParseBits(std::string_view field, double* value) {
        uint64_t bits = 0;
        // Exactly 16 hex digits are required, so "0" is refused although it would parse. The bits
        // are copied unchanged; for example, 3ff0000000000000 gives 1.0.
        if (field.size() != 16 || !Parse(field, &bits, 16)) {
            return false;
        }
        std::memcpy(value, &bits, sizeof bits);
        return true;
    }

    bool ReadLine(std::string_view line, size_t line_number) {
        // The first two lines are fixed: the exact header, then "elements N" with N above zero. N
        // sizes every scenario's element results.
        if (line_number == 1) {
            return line == TraceHeader || Fail("not a scenario trace (expected \"ehsi-trace 1\")");
        }
        const std::vector<std::string_view> f = Fields(line);
        if (line_number == 2) {
            return (f.size() == 2 && f[0] == "elements" && Parse(f[1], &trace_->element_count) &&
                    trace_->element_count > 0) ||
                   Fail("expected \"elements N\"");
        }
        using LineReader = bool (TraceReader::*)(const std::vector<std::string_view>&);
        struct Record {
            std::string_view kind;
            LineReader read;
        };
        static constexpr Record Records[] = {
            {.kind = "scenario", .read = &TraceReader::ReadScenario},
            {.kind = "pass", .read = &TraceReader::ReadPass},
            {.kind = "set", .read = &TraceReader::ReadSet},
            {.kind = "click", .read = &TraceReader::ReadClick},
            {.kind = "update", .read = &TraceReader::ReadUpdate},
            {.kind = "key", .read = &TraceReader::ReadKey},
            {.kind = "out", .read = &TraceReader::ReadOut},
        };
        // An empty line has no fields and is refused as an unknown record with an empty name.
        const std::string_view kind = f.empty() ? std::string_view() : f[0];
        for (const Record& record : Records) {
            if (record.kind == kind) {
                return (this->*record.read)(f);
            }
        }
        return Fail("unknown record \"" + std::string(kind) + "\"");
    }

    // A scenario starts from a freshly loaded module: every variable back to zero and every
    // element result back to its default.
    bool ReadScenario(const std::vector<std::string_view>& f) {
        std::string name;
        if (f.size() != 2 || !UnescapeTraceText(f[1], &name)) {
            return Fail("expected \"scenario NAME\"");
        }
        // ClosePass writes through pass_, which points into the previous scenario's pass list, so
        // it must run before the scenario list grows.
        if (!ClosePass()) {
            return false;
        }
        trace_->scenarios.push_back({.name = name, .passes = {}});
        variables_ = TraceVariables{};
        elements_.assign(trace_->element_count, TraceElement{});
        return true;
    }

    bool ReadPass(const std::vector<std::string_view>& f) {
        uint64_t tick = 0;
        if (f.size() != 2 || !Parse(f[1], &tick)) {
            return Fail("expected \"pass TICK\"");
        }
        if (trace_->scenarios.empty()) {
            return Fail("a pass outside a scenario");
        }
        if (!ClosePass()) {
            return false;
        }
        // pass_ points into the pass list. It stays valid because the next emplace_back here comes
        // only after ClosePass has cleared it.
        pass_ = &trace_->scenarios.back().passes.emplace_back();
        pass_->tick = tick;
        updated_ = false;
        return true;
    }

    // The pass before a new pass, a new scenario or the end of the trace must have run.
    bool ClosePass() {
        if (!pass_) {
            return true;
        }
        if (!updated_) {
            return Fail(Format("the pass at tick %llu has no update",
                               static_cast<unsigned long long>(pass_->tick)));
        }
        // A full copy of the carried results. An element with no out line in this pass keeps what
        // an earlier pass of the scenario gave it: element 3 shown only in the first pass reads
        // the same in the second.
        pass_->elements = elements_;
        pass_ = nullptr;
        return true;
    }

    // Sets, clicks and the update must fall inside a pass before its update line; key events and
    // element results must come after it.
    bool BeforeUpdate(const char* what) {
        return (pass_ && !updated_) || Fail(Format("%s outside a pass before its update", what));
    }
    bool AfterUpdate(const char* what) {
        return (pass_ && updated_) || Fail(Format("%s outside a pass after its update", what));
    }

    // The variable is replaced in variables_, which carries over to later passes of the scenario,
    // because set lines list only changes.
    bool ReadSet(const std::vector<std::string_view>& f) {
        uint32_t token = 0;
        if (f.size() != 4 || !Parse(f[1], &token) || f[2].size() != 1) {
            return Fail("expected \"set TOKEN KIND VALUE\"");
        }
        if (!BeforeUpdate("a set")) {
            return false;
        }
        size_t index = 0;
        while (index < CatalogueCount && static_cast<uint32_t>(Catalogue[index].token) != token) {
            ++index;
        }
        if (index == CatalogueCount) {
            return Fail(Format("token %u is not in the variable catalogue", token));
        }
        const char kind = KindLetter(Catalogue[index].kind);
        // For example, a numeric variable written with 'i' is refused, and the message names both
        // letters.
        if (f[2][0] != kind) {
            return Fail(
                Format("%s is of kind '%c', not '%c'", Catalogue[index].name, kind, f[2][0]));
        }
        return ReadValue(kind, f[3], &variables_[index]) ||
               Fail(Format("bad value for %s", Catalogue[index].name));
    }

    // Resetting first leaves only the field of this kind set; the others stay as in a default
    // TraceValue.
    static bool ReadValue(char kind, std::string_view field, TraceValue* value) {
        *value = TraceValue{};
        if (kind == 'n') {
            return ParseBits(field, &value->number);
        }
        if (kind == 'i') {
            return Parse(field, &value->integer);
        }
        // "-" means no text at all (has_text false), unlike "=", which is the empty text.
        if (field == "-") {
            return true;
        }
        value->has_text = true;
        return UnescapeTraceText(field, &value->text);
    }

    bool ReadClick(const std::vector<std::string_view>& f) {
        TraceClick click;
        if (f.size() != 5 || !Parse(f[1], &click.area) || !Parse(f[2], &click.point.x) ||
            !Parse(f[3], &click.point.y) || !Parse(f[4], &click.flags)) {
            return Fail("expected \"click AREA X Y FLAGS\"");
        }
        if (!BeforeUpdate("a click")) {
            return false;
        }
        // The click keeps the variables as the sets before it left them; sets after it apply only
        // to later clicks and the update.
        click.variables = variables_;
        pass_->clicks.push_back(std::move(click));
        return true;
    }

    bool ReadUpdate(const std::vector<std::string_view>& f) {
        if (f.size() != 1) {
            return Fail("expected \"update\"");
        }
        if (!BeforeUpdate("an update")) {
            return false;
        }
        // Snapshots the variables for the pass; after this, sets and clicks are refused until the
        // next pass.
        pass_->variables = variables_;
        updated_ = true;
        return true;
    }

    bool ReadKey(const std::vector<std::string_view>& f) {
        SeenKey key{};
        if (f.size() != 3 || !Parse(f[1], &key.id) || !Parse(f[2], &key.value)) {
            return Fail("expected \"key ID VALUE\"");
        }
        if (!AfterUpdate("a key event")) {
            return false;
        }
        pass_->keys.push_back(key);
        return true;
    }

    // An out line describes the whole element, so it replaces the carried result. An axis written
    // "-" keeps has_value false and value 0.0.
    bool ReadOut(const std::vector<std::string_view>& f) {
        size_t index = 0;
        unsigned hidden = 0;
        TraceElement element;
        // The && chain checks the field count first, so f[6] is read only when seven fields exist.
        bool good = f.size() == 7 && Parse(f[1], &index) && Parse(f[2], &hidden) && hidden <= 1 &&
                    UnescapeTraceText(f[6], &element.text);
        for (size_t axis = 0; good && axis < TraceAxes; ++axis) {
            element.has_value[axis] = f[3 + axis] != "-";
            good = !element.has_value[axis] || ParseBits(f[3 + axis], &element.value[axis]);
        }
        if (!good) {
            return Fail("expected \"out INDEX HIDDEN V0 V1 V2 TEXT\"");
        }
        if (!AfterUpdate("an element result")) {
            return false;
        }
        // With "elements 24", indices 0 to 23 are taken and 24 is refused.
        if (index >= elements_.size()) {
            return Fail(Format("element %zu is past the chain of %zu", index, elements_.size()));
        }
        element.hidden = hidden != 0;
        elements_[index] = std::move(element);
        return true;
    }

    Trace* trace_ = nullptr;
    TracePass* pass_ = nullptr;  // the pass being read, until the next pass or scenario
    bool updated_ = false;
    // The variables as the set lines so far left them; zeroed at each scenario line.
    TraceVariables variables_;
    // The latest result of each element in the scenario, copied into each pass as it closes.
    std::vector<TraceElement> elements_;
    std::string why_;
};

// A fresh reader for each call, so no pass or variable state carries over from an earlier read.
inline bool ReadTrace(std::string_view text, Trace* trace, std::string* error) {
    return TraceReader().Read(text, trace, error);
}

}  // namespace ehsi::cases
