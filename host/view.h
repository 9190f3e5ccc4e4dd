// What the gauge shows after an update pass, as one record: each element's callback values, whether
// it is drawn and what it shows, the annunciator, TO/FROM, the failure cross, the readout texts and
// the active failures. The renderer, the render log and the bench page all read this record, so
// what the gauge shows is worked out in one place.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace ehsi::host {

struct ElementView {
    const ElementHeader* record = nullptr;  // the element as the module laid it out
    const char* name = "?";                 // its name in chain order
    std::array<double, 3> value{};          // by axis, as ElementResult holds them
    std::array<bool, 3> has_value{};
    bool hidden = false;  // hidden by its callback
    bool drawn = false;   // not hidden, and no active failure in its failure list switches it off
    int image = -1;       // an icon's picture: -1 for none, also for an index beyond its pictures
    std::string text;     // a string's text: the bytes its callback last wrote

    ElementKind kind() const { return record->kind; }
};

struct GaugeView {
    double tick = 0.0;
    std::vector<ElementView> elements;  // chain order
    std::set<uint32_t> failures;        // the active host failures
    // What the three indicators show while drawn: the picture index, or -1.
    int annunciator = -1;
    int to_from = -1;
    bool failure_cross = false;

    const ElementView& operator[](Element element) const {
        return elements.at(static_cast<size_t>(element));
    }
};

// Builds the view of what the host's last pass left under the host's failures, reusing the view's
// storage.
void BuildView(const Host& host, GaugeView* view);
GaugeView MakeView(const Host& host);

// Whether the element is drawn: not hidden by its callback and not switched off by a host failure
// in force that its failure list names.
bool ElementDrawn(const Host& host, Element element);

// The index of the picture an icon shows, or -1 for none (also for an index out of range).
int IconImage(const Host& host, Element element);

// The host failures that switch off at least one of the gauge's elements, read from their failure
// lists.
std::set<uint32_t> NamedFailures(const Host& host);

// Whether a failure list switches its element off while these failures are active.
bool FailedBy(const FailureRecord* list, const std::set<uint32_t>& failures);

// The index of the picture an icon shows, or -1 for none, from its callback's value and the
// number of pictures its record declares.
int IconImage(const ElementHeader& record, const ElementResult& result);

// The host's names for what the gauge's pictures and events mean; null for an unknown one.
const char* AnnunciatorName(int picture);  // VOR1 ... GPS
const char* ToFromName(int picture);       // TO, FROM
const char* KeyEventName(uint32_t id);
// Whether a key event's value is the setting it makes (HeadingBugSet's heading), rather than
// nothing, as a step's is.
bool KeyEventCarriesValue(uint32_t id);

// A text the gauge wrote, byte for byte, as printable ASCII: printable characters as they are, a
// backslash doubled, every other byte as \xNN. The gauge deals in bytes, not characters (its font
// has only ASCII), so a log or page shows exactly what it holds, also a multi-byte character that
// a readout cut in half.
std::string EscapedText(std::string_view bytes);

// The one JSON form of the view: what the render log writes a line of and the bench page reads.
// Texts are the gauge's bytes, escaped as EscapedText does.
nlohmann::ordered_json ElementJson(const ElementView& element);
nlohmann::ordered_json ViewJson(const GaugeView& view);

// Dumps JSON whatever bytes its texts hold: invalid UTF-8 becomes the replacement character (a
// last guard: the texts the gauge writes are escaped before they get here).
std::string DumpJson(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace ehsi::host
