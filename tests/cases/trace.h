// A scenario trace: what the native module saw and showed in every update pass of a scenario run,
// written as text so a host without a TOML reader (the Windows test host) can feed the Windows
// module the same inputs and compare what it shows.
//
// The text form, one record a line, fields split by single spaces:
//
//   ehsi-trace 1                 the first line
//   elements N                   the second: the length of the gauge's element chain
//   scenario NAME                a scenario run by a freshly loaded module; every variable reads
//                                zero (text: none) and no element has been evaluated
//   pass TICK                    one update pass, TICK ticks from the scenario's start
//   set TOKEN n BITS             a numeric variable takes the double whose bits are BITS (16 hex)
//   set TOKEN i VALUE            an integer or bit-set variable takes VALUE (decimal)
//   set TOKEN t TEXT             a text variable takes TEXT; "-" for no text at all
//   click AREA X Y FLAGS         the handler of mouse-list record AREA is called with the point
//                                (X, Y) and the event flags FLAGS, all decimal
//   update                       the update pass runs
//   key ID VALUE                 a key event the module sent during the pass, in order (decimal)
//   out INDEX HIDDEN V0 V1 V2 TEXT   what element INDEX showed after the pass: HIDDEN 0 or 1, the
//                                value of each callback axis as 16 hex bits or "-" for an axis
//                                without a value, and the text it wrote
//
// Set lines change only the variables that differ from what the trace last set, and out lines
// list only the elements that differ from the pass before (every element in a scenario's first
// pass). Clicks and the update see the variables as the set lines before them leave them. A TEXT
// field is "=" followed by the text's bytes, any byte outside '!'..'~' and '%' itself written as
// %XX (hex); the empty text is "=". TOKEN is a token of the variable catalogue; the letter after
// it must match its kind.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "panel/mouse.h"
#include "panel/variables.h"
#include "tests/cases/run_case.h"

namespace ehsi::cases {

inline constexpr std::string_view TraceHeader = "ehsi-trace 1";
inline constexpr size_t TraceAxes = 3;

// One variable's value; which field counts follows the catalogue's kind for its token.
struct TraceValue {
    double number = 0.0;
    uint32_t integer = 0;
    bool has_text = false;
    std::string text;
};

// Every catalogued variable, by position in the catalogue.
using TraceVariables = std::array<TraceValue, CatalogueCount>;

struct TraceClick {
    TraceVariables variables;  // as the handler found them
    uint32_t area = 0;         // the mouse-list record whose handler took the click
    MousePoint point{};
    uint32_t flags = 0;
};

struct TraceElement {
    std::array<double, TraceAxes> value{};  // 0.0 on an axis without a value
    std::array<bool, TraceAxes> has_value{};
    bool hidden = false;
    std::string text;
};

struct TracePass {
    uint64_t tick = 0;
    std::vector<TraceClick> clicks;  // before the update, in order
    TraceVariables variables;        // as the update pass found them
    std::vector<SeenKey> keys;       // sent by the clicks and the pass
    std::vector<TraceElement> elements;
};

struct ScenarioTrace {
    std::string name;
    std::vector<TracePass> passes;
};

struct Trace {
    size_t element_count = 0;
    std::vector<ScenarioTrace> scenarios;
};

// Numbers compare by their bits: -0.0 is not 0.0, and a NaN equals the same NaN.
inline uint64_t DoubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline bool SameValue(const TraceValue& a, const TraceValue& b) {
    return DoubleBits(a.number) == DoubleBits(b.number) && a.integer == b.integer &&
           a.has_text == b.has_text && a.text == b.text;
}

inline bool SameElement(const TraceElement& a, const TraceElement& b) {
    for (size_t axis = 0; axis < TraceAxes; ++axis) {
        if (a.has_value[axis] != b.has_value[axis] ||
            (a.has_value[axis] && DoubleBits(a.value[axis]) != DoubleBits(b.value[axis]))) {
            return false;
        }
    }
    return a.hidden == b.hidden && a.text == b.text;
}

// The catalogue's letter for a kind: n numeric, i integer and bit set, t text.
inline char KindLetter(VariableKind kind) {
    switch (kind) {
        case VariableKind::Numeric:
            return 'n';
        case VariableKind::Integer:
        case VariableKind::BitSet:
            return 'i';
        case VariableKind::Text:
            return 't';
    }
    return '?';
}

inline std::string EscapeTraceText(std::string_view text) {
    std::string out = "=";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < '!' || byte > '~' || byte == '%') {
            out += Format("%%%02X", byte);
        } else {
            out += c;
        }
    }
    return out;
}

inline bool UnescapeTraceText(std::string_view field, std::string* text) {
    if (field.empty() || field[0] != '=') {
        return false;
    }
    text->clear();
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            text->push_back(field[i]);
            continue;
        }
        unsigned byte = 0;
        const char* first = field.data() + i + 1;
        const char* last = first + 2;
        if (i + 2 >= field.size() || std::from_chars(first, last, byte, 16).ptr != last) {
            return false;
        }
        text->push_back(static_cast<char>(byte));
        i += 2;
    }
    return true;
}

// Writes a trace in its text form.
class TraceWriter {
  public:
    std::string Write(const Trace& trace) {
        out_ = std::string(TraceHeader) + "\n" + Format("elements %zu\n", trace.element_count);
        for (const ScenarioTrace& scenario : trace.scenarios) {
            out_ += "scenario " + EscapeTraceText(scenario.name) + "\n";
            set_ = TraceVariables{};
            shown_.assign(trace.element_count, TraceElement{});
            for (size_t i = 0; i < scenario.passes.size(); ++i) {
                WritePass(scenario.passes[i], i == 0);
            }
        }
        return std::move(out_);
    }

  private:
    void WritePass(const TracePass& pass, bool first) {
        out_ += Format("pass %llu\n", static_cast<unsigned long long>(pass.tick));
        for (const TraceClick& click : pass.clicks) {
            WriteSets(click.variables);
            out_ += Format("click %u %d %d %u\n", click.area, click.point.x, click.point.y,
                           click.flags);
        }
        WriteSets(pass.variables);
        out_ += "update\n";
        for (const SeenKey& key : pass.keys) {
            out_ += Format("key %u %u\n", key.id, key.value);
        }
        for (size_t i = 0; i < pass.elements.size() && i < shown_.size(); ++i) {
            if (first || !SameElement(pass.elements[i], shown_[i])) {
                WriteElement(i, pass.elements[i]);
                shown_[i] = pass.elements[i];
            }
        }
    }

    void WriteSets(const TraceVariables& variables) {
        for (size_t i = 0; i < CatalogueCount; ++i) {
            if (SameValue(variables[i], set_[i])) {
                continue;
            }
            const TraceValue& v = variables[i];
            const char kind = KindLetter(Catalogue[i].kind);
            out_ += Format("set %u %c ", static_cast<uint32_t>(Catalogue[i].token), kind);
            if (kind == 'n') {
                out_ += Format("%016llx\n", static_cast<unsigned long long>(DoubleBits(v.number)));
            } else if (kind == 'i') {
                out_ += Format("%u\n", v.integer);
            } else {
                out_ += (v.has_text ? EscapeTraceText(v.text) : std::string("-")) + "\n";
            }
            set_[i] = v;
        }
    }

    void WriteElement(size_t index, const TraceElement& element) {
        out_ += Format("out %zu %d", index, element.hidden ? 1 : 0);
        for (size_t axis = 0; axis < TraceAxes; ++axis) {
            out_ += element.has_value[axis]
                        ? Format(" %016llx",
                                 static_cast<unsigned long long>(DoubleBits(element.value[axis])))
                        : std::string(" -");
        }
        out_ += " " + EscapeTraceText(element.text) + "\n";
    }

    std::string out_;
    TraceVariables set_;
    std::vector<TraceElement> shown_;
};

inline std::string WriteTrace(const Trace& trace) {
    return TraceWriter().Write(trace);
}

}  // namespace ehsi::cases
