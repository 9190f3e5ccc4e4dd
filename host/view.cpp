// Builds the record of what the gauge shows from the host's last pass, and its JSON form.
#include "host/view.h"

#include <cmath>
#include <iterator>

#include "panel/element_access.h"

namespace ehsi::host {

namespace {

using json = nlohmann::ordered_json;

// The longest failure list this host reads; the gauge's has two records and the end mark.
constexpr int LongestFailureList = 64;

// Indexed by the annunciator icon's picture number: picture 0 reads VOR1 and picture 6 reads GPS.
// Through Named, any other number, including the -1 for nothing shown, gives null.
constexpr const char* AnnunciatorNames[] = {"VOR1", "LOC1", "ILS1", "VOR2", "LOC2", "ILS2", "GPS"};
constexpr const char* ToFromNames[] = {"TO", "FROM"};

// KeyEventName and KeyEventCarriesValue scan this table from the start by id, so an id listed
// twice answers with its first entry.
struct NamedKeyEvent {
    KeyEvent id;
    const char* name;
    bool carries_value;  // the event's value is the setting it makes; a step's value means nothing
};

constexpr NamedKeyEvent KeyEventNames[] = {
    {.id = KeyEvent::Nav1CourseLeftStep, .name = "Nav1CourseLeftStep", .carries_value = false},
    {.id = KeyEvent::Nav1CourseRightStep, .name = "Nav1CourseRightStep", .carries_value = false},
    {.id = KeyEvent::Nav2CourseLeftStep, .name = "Nav2CourseLeftStep", .carries_value = false},
    {.id = KeyEvent::Nav2CourseRightStep, .name = "Nav2CourseRightStep", .carries_value = false},
    {.id = KeyEvent::HeadingBugRightStep, .name = "HeadingBugRightStep", .carries_value = false},
    {.id = KeyEvent::HeadingBugLeftStep, .name = "HeadingBugLeftStep", .carries_value = false},
    {.id = KeyEvent::HeadingBugSet, .name = "HeadingBugSet", .carries_value = true},
};

// Checks both ends, so -1 and any index at or past N give null rather than reading outside the
// array; ViewJson turns that null into JSON null.
template <size_t N>
const char* Named(const char* const (&names)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : nullptr;
}

// What an indicator shows while it is drawn: its picture, or -1.
int Shown(const GaugeView& view, Element element) {
    // view[] goes through elements.at, so this throws std::out_of_range if the view holds fewer
    // elements than the indicator's chain position; BuildView calls it only after filling the
    // elements.
    const ElementView& indicator = view[element];
    return indicator.drawn ? indicator.image : -1;
}

}  // namespace

// A null list never fails its element. The walk stops at the end mark (key, action and reserved
// all zero) or after 64 records. Records whose action is not FailureAction are skipped, so a list
// holding only other actions reads as not failed.
bool FailedBy(const FailureRecord* list, const std::set<uint32_t>& failures) {
    for (int i = 0; list && i < LongestFailureList; ++i, ++list) {
        if (list->key == 0 && list->action == 0 && list->reserved == 0) {
            return false;
        }
        if (list->action == FailureAction && failures.contains(list->key)) {
            return true;
        }
    }
    return false;
}

// std::trunc rounds toward zero, so 2.9 shows picture 2. With image_count 3, a value of 3.0 gives
// -1. NaN fails the >= test and also gives -1.
int IconImage(const ElementHeader& record, const ElementResult& result) {
    if (record.kind != ElementKind::Icon) {
        return -1;
    }
    const auto& icon = reinterpret_cast<const IconElement&>(record);
    if (!result.has_value[AxisX]) {
        return 0;  // no callback: the first picture stands still
    }
    const double value = std::trunc(result.value[AxisX]);
    if (!(value >= 0.0) || value >= static_cast<double>(icon.image_count)) {
        return -1;
    }
    return static_cast<int>(value);
}

// Reuses the view's vectors. Each reused ElementView gets its text cleared, so an element that
// stopped being a string does not keep an earlier text. The three indicators are read after the
// loop, because Shown uses the drawn and image fields the loop has just set.
void BuildView(const Host& host, GaugeView* view) {
    const std::set<uint32_t>& failures = host.failures();
    view->tick = host.tick();
    view->failures = failures;
    view->elements.resize(host.element_count());
    for (size_t i = 0; i < host.element_count(); ++i) {
        const ElementResult& result = host.result(i);
        ElementView& element = view->elements[i];
        element.record = result.element;
        // The host's name table covers only the first ElementCount positions; any element past
        // them is named "?".
        element.name = i < ElementCount ? ElementNames[i] : "?";
        element.value = result.value;
        element.has_value = result.has_value;
        element.hidden = result.hidden;
        element.drawn = !result.hidden && !FailedBy(result.element->failures, failures);
        element.image = IconImage(*result.element, result);
        element.text.clear();
        if (result.element->kind == ElementKind::String) {
            element.text = host.text(static_cast<Element>(i));
        }
    }
    view->annunciator = Shown(*view, Element::SourceAnnunciator);
    view->to_from = Shown(*view, Element::ToFromIndicator);
    // True only when the failure cross is drawn and shows picture 0; another picture, or the cross
    // not drawn, gives false.
    view->failure_cross = Shown(*view, Element::FailureCross) == 0;
}

// Walks the same records FailedBy walks and stops at the same end mark, but collects every
// FailureAction key. The result is the set of failures that would switch off at least one element.
std::set<uint32_t> NamedFailures(const Host& host) {
    std::set<uint32_t> keys;
    for (size_t i = 0; i < host.element_count(); ++i) {
        const FailureRecord* list = host.result(i).element->failures;
        for (int n = 0; list && n < LongestFailureList; ++n, ++list) {
            if (list->key == 0 && list->action == 0 && list->reserved == 0) {
                break;
            }
            if (list->action == FailureAction) {
                keys.insert(list->key);
            }
        }
    }
    return keys;
}

GaugeView MakeView(const Host& host) {
    GaugeView view;
    BuildView(host, &view);
    return view;
}

bool ElementDrawn(const Host& host, Element element) {
    const ElementResult& result = host.result(element);
    return !result.hidden && !FailedBy(result.element->failures, host.failures());
}

int IconImage(const Host& host, Element element) {
    const ElementResult& result = host.result(element);
    return IconImage(*result.element, result);
}

const char* AnnunciatorName(int picture) {
    return Named(AnnunciatorNames, picture);
}

const char* ToFromName(int picture) {
    return Named(ToFromNames, picture);
}

// A linear search over seven entries; ids not in the table give null.
const char* KeyEventName(uint32_t id) {
    for (const NamedKeyEvent& entry : KeyEventNames) {
        if (static_cast<uint32_t>(entry.id) == id) {
            return entry.name;
        }
    }
    return nullptr;
}

bool KeyEventCarriesValue(uint32_t id) {
    for (const NamedKeyEvent& entry : KeyEventNames) {
        if (static_cast<uint32_t>(entry.id) == id) {
            return entry.carries_value;
        }
    }
    // Unknown ids answer true, so a caller keeps their value rather than dropping it.
    return true;  // an event the host does not know: its value may mean anything
}

// For example, the two UTF-8 bytes of é (0xC3 0xA9) become \xC3\xA9, a newline becomes \x0A, and
// 0x7F is escaped too. The reserve is only a lower bound, because each escape takes two or four
// characters.
std::string EscapedText(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    return out;
}

// ordered_json keeps insertion order, so keys come out as name, kind, then values, image, hidden,
// drawn. Kinds other than sliders and sprites write every axis under "value"; by ElementResult's
// layout they use only axis 0. JSON has no NaN or infinity, so those become null.
json ElementJson(const ElementView& element) {
    static constexpr const char* AxisNames[] = {"x", "y", "rotation"};
    json out = {{"name", element.name}, {"kind", ElementKindName(element.kind())}};
    const bool axes =
        element.kind() == ElementKind::Slider || element.kind() == ElementKind::Sprite;
    for (size_t axis = 0; axis < element.value.size(); ++axis) {
        if (element.has_value[axis]) {
            const double value = element.value[axis];
            out[axes ? AxisNames[axis] : "value"] = std::isfinite(value) ? json(value) : json();
        }
    }
    if (element.kind() == ElementKind::Icon) {
        out["image"] = element.image;
    }
    out["hidden"] = element.hidden;
    out["drawn"] = element.drawn;
    return out;
}

json ViewJson(const GaugeView& view) {
    json elements = json::array();
    json texts = json::object();
    for (const ElementView& element : view.elements) {
        elements.push_back(ElementJson(element));
        if (element.kind() == ElementKind::String) {
            // A string element that is not drawn shows null rather than its stale bytes.
            texts[element.name] = element.drawn ? json(EscapedText(element.text)) : json();
        }
    }
    const char* annunciator = AnnunciatorName(view.annunciator);
    const char* to_from = ToFromName(view.to_from);
    return {
        {"elements", elements},
        {"texts", texts},
        {"annunciator", annunciator ? json(annunciator) : json()},
        {"to_from", to_from ? json(to_from) : json()},
        {"failure_cross", view.failure_cross},
        {"failures", view.failures},
    };
}

// indent -1 gives one compact line for the render log; ensure_ascii is false, and
// error_handler_t::replace keeps dump from throwing on invalid UTF-8.
std::string DumpJson(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace ehsi::host
