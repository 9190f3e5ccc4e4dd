// The rules every update pass must keep, checked against the host's view of the gauge.
#include "fuzz/gauge_watch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "panel/element_access.h"

namespace ehsi::fuzz {

namespace {

using host::Element;

// The longest a readout may go between rebuilds while the tick rises.
constexpr uint32_t LongestPeriod = 6;

// The elements whose callbacks touch their hidden bit: the two pointers that hide themselves and
// the two bearing pointers, which only ever clear it.
constexpr Element MayHide[] = {Element::LocalizerPointer, Element::GlideslopePointer};
// Their callbacks only ever clear the hidden bit, so a set bit after a pass is a fault. The host's
// hidden result on its own is covered by MayHide.
constexpr Element NeverHidden[] = {Element::BearingPointer1, Element::BearingPointer2};

template <size_t N>
bool Holds(const Element (&list)[N], size_t index) {
    for (Element element : list) {
        if (static_cast<size_t>(element) == index) {
            return true;
        }
    }
    return false;
}

std::string Name(size_t index) {
    // An index past the element table falls back to its number.
    return index < host::ElementCount ? host::ElementNames[index]
                                      : "element " + std::to_string(index);
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

// Prints the rule and aborts, which libFuzzer reports as a crash with the input that caused it; it
// never returns.
void Broken(const std::string& rule) {
    std::fprintf(stderr, "\nfuzz: broken rule: %s\n", rule.c_str());
    std::abort();
}

uint32_t TickOf(double count) {
    // NaN and values outside the signed 64-bit range fail this test and read as tick 0.
    if (!(count >= -0x1p63 && count < 0x1p63)) {
        return 0;
    }
    // The result is the low 32 bits of the truncated count. For example, -1.5 truncates to -1,
    // which becomes 4294967295, and 2^32 + 5 gives 5.
    double low = std::fmod(std::trunc(count), 0x1p32);  // exact
    if (low < 0) {
        low += 0x1p32;
    }
    return static_cast<uint32_t>(low);
}

GaugeWatch::GaugeWatch(const host::Host& host) {
    const std::optional<host::PlacedArea> nav = host.ControlArea(host::Control::Nav);
    const std::optional<host::PlacedArea> brg = host.ControlArea(host::Control::Brg);
    if (!nav || !brg) {
        Broken("the mouse list has no area on the NAV or the BRG button");
    }
    // The handlers are kept so that a later click or direct call can be recognised as NAV or BRG
    // by comparing addresses.
    nav_ = nav->record->handler;
    brg_ = brg->record->handler;
}

void GaugeWatch::Handled(MouseHandler handler) {
    // The null check keeps a record without a handler from matching a null nav_ or brg_. NAV
    // cycles the deviation source 1, 2, 3, 1, and any value of 3 or more goes back to 1. BRG sets
    // 3 from 2 and 2 from anything else.
    if (handler && handler == nav_) {
        cdi_source_ = cdi_source_ >= 3 ? 1 : cdi_source_ + 1;
    } else if (handler && handler == brg_) {
        bearing_source_ = bearing_source_ == 2 ? 3 : 2;
    }
}

void GaugeWatch::Clicked(const host::Host& host, const host::ClickResult& click) {
    if (click.taken()) {
        Handled(host.gauge().mouse_list[*click.area].handler);
    }
}

void GaugeWatch::AfterPass(const host::Host& host) {
    if (host.element_count() != host::ElementCount) {
        Broken("the chain holds " + std::to_string(host.element_count()) + " elements");
    }
    // The tick is reduced once, so every element is judged against the same 32-bit tick.
    const uint32_t tick = TickOf(host.tick());
    for (size_t index = 0; index < host::ElementCount; ++index) {
        CheckElement(host, index, tick);
    }
    // This must follow the element loop, which fills rebuilt_ for this pass. passes_ rises only
    // after all checks, so messages name the pass being checked.
    CheckSources(host);
    CheckValues(host);
    ++passes_;
}

void GaugeWatch::CheckElement(const host::Host& host, size_t index, uint32_t tick) {
    const host::ElementResult& result = host.result(index);
    if (result.hidden && !Holds(MayHide, index)) {
        Broken(Name(index) + " is hidden");
    }
    if (Holds(NeverHidden, index) && (result.element->flags & HiddenBit)) {
        Broken(Name(index) + " kept its hidden bit");
    }
    // The reset means a non-string element always reads as not rebuilt in CheckSources.
    rebuilt_[index] = 0;
    if (result.element->kind == ElementKind::String) {
        const StringElement& string = *reinterpret_cast<const StringElement*>(result.element);
        // The search covers the whole text buffer, so a terminator anywhere within it is enough.
        if (!std::memchr(string.text, 0, TextBufferSize(string))) {
            Broken(Name(index) + " left its text unterminated within its maximum characters");
        }
        rebuilt_[index] = CheckPace(host, index, tick);
        if (rebuilt_[index] != 0) {
            // CheckText runs on a certain rebuild (1) and on an ambiguous one (-1), but not on a
            // pass that kept the old deadline.
            CheckText(host, index, rebuilt_[index], paces_[index].before);
        }
    } else if (result.element->kind == ElementKind::Icon) {
        const auto& icon = *reinterpret_cast<const IconElement*>(result.element);
        // The host truncates a picture index, so a fraction within the pictures shows one of them.
        const double picture = result.value[0];
        const bool shown = picture >= 0 && picture < icon.image_count;
        // -1 is accepted as no picture; any other value must lie in [0, image_count) and be
        // present.
        if (!result.has_value[0] || (picture != -1 && !shown)) {
            Broken(Name(index) + " returned picture " + Number(picture) + " of " +
                   std::to_string(icon.image_count));
        }
    }
}

int GaugeWatch::CheckPace(const host::Host& host, size_t index, uint32_t tick) {
    const double value = host.result(index).value[0];
    // The deadline must be a whole number that fits in a uint32; NaN fails this.
    if (!(value >= 0 && value < 0x1p32 && value == std::floor(value))) {
        Broken(Name(index) + " returned deadline " + Number(value));
    }
    const uint32_t deadline = static_cast<uint32_t>(value);
    const std::string text = host.text(static_cast<Element>(index));
    Pace& pace = paces_[index];
    int rebuilt = 1;
    const std::string at = " at tick " + std::to_string(tick) + ", pass " + std::to_string(passes_);
    if (!pace.seen) {
        // The first call always rebuilds, and shows the readout's period.
        pace.period = deadline - tick;
        if (pace.period < 1 || pace.period > LongestPeriod) {
            Broken(Name(index) + " first rebuilt with deadline " + std::to_string(deadline) + at);
        }
    } else {
        const uint32_t next = tick + pace.period;
        // Once the tick reaches the saved deadline, the readout must rebuild and return the tick
        // plus its period.
        if (tick >= pace.deadline && deadline != next) {
            Broken(Name(index) + " passed its deadline " + std::to_string(pace.deadline) +
                   " without a rebuild: returned " + std::to_string(deadline) + at);
        }
        if (deadline != pace.deadline && deadline != next) {
            Broken(Name(index) + " returned " + std::to_string(deadline) +
                   ", neither its deadline " + std::to_string(pace.deadline) +
                   " nor the tick plus its period" + at);
        }
        // For example, with period 3 and saved deadline 10, a call at tick 7 gives next 10, equal
        // to the old deadline, so it cannot be told whether a rebuild happened: -1.
        rebuilt = deadline != pace.deadline ? 1 : (next == pace.deadline ? -1 : 0);
        if (rebuilt == 0 && text != pace.text) {
            Broken(Name(index) + " changed its text between rebuilds" + at);
        }
    }
    pace.seen = true;
    pace.deadline = deadline;
    // before keeps the previous pass's text, which CheckText accepts after an ambiguous rebuild.
    pace.before = std::move(pace.text);
    pace.text = text;
    return rebuilt;
}

// The two selections the watch followed must be the ones the gauge shows: the source annunciator
// names the deviation source, the bearing label the source of bearing pointer 1.
void GaugeWatch::CheckSources(const host::Host& host) const {
    const double annunciator = host.result(Element::SourceAnnunciator).value[0];
    const double expected_group = cdi_source_ - 1.0;
    // Each source owns three annunciator values: source 1 owns [0, 3), source 2 owns [3, 6), and
    // source 3 only exactly 6, because of the upper bound.
    if (!(annunciator >= 0 && annunciator <= 6) || std::floor(annunciator / 3) != expected_group) {
        Broken("source annunciator shows " + Number(annunciator) + " with source " +
               std::to_string(cdi_source_));
    }
    const auto rebuilt = [&](Element element) {
        // An ambiguous rebuild (-1) does not count, so labels are judged only on passes that
        // surely rebuilt.
        return rebuilt_[static_cast<size_t>(element)] == 1;
    };
    const char* const label = bearing_source_ == 2 ? "NAV2" : "GPS ";
    if (rebuilt(Element::Bearing1Label) && host.text(Element::Bearing1Label) != label) {
        Broken("bearing 1 label shows '" + host.text(Element::Bearing1Label) + "' with source " +
               std::to_string(bearing_source_));
    }
    if (rebuilt(Element::Bearing2Label) && host.text(Element::Bearing2Label) != "ADF ") {
        Broken("bearing 2 label shows '" + host.text(Element::Bearing2Label) + "'");
    }
    // The failure cross is judged only on a pass where the identifier readout surely rebuilt, and
    // it must show no picture (-1).
    if (cdi_source_ == 3 && rebuilt(Element::CdiIdentReadout) &&
        host.result(Element::FailureCross).value[0] != -1) {
        Broken("the failure cross shows with GPS as the deviation source");
    }
}

}  // namespace ehsi::fuzz
