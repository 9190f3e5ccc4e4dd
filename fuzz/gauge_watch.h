// What must hold after every update pass whatever the host gives the gauge, checked from what the
// gauge shows: texts within their buffers, icon pictures that exist, valid navigation sources,
// hidden bits only where a callback may set them, readouts that keep their pace, and every value
// that is one formula of the variables it was given (angles, offsets, the glideslope scale, and
// each readout's text when it rebuilds), computed again by the watch and compared.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace ehsi::fuzz {

// Breaks the run with the rule and what broke it, for libFuzzer to keep as a crash.
[[noreturn]] void Broken(const std::string& rule);

class GaugeWatch {
  public:
    explicit GaugeWatch(const host::Host& host);

    // A mouse handler the host called, directly or for a click: NAV and BRG move the watch's own
    // copy of the two source selections, which the gauge must then show.
    void Handled(MouseHandler handler);
    void Clicked(const host::Host& host, const host::ClickResult& click);

    // Checks the pass the host ran last.
    void AfterPass(const host::Host& host);

  private:
    // What the watch knows of one readout: its deadline and text after the last pass, and the
    // period it showed at its first rebuild.
    struct Pace {
        bool seen = false;
        uint32_t deadline = 0;
        uint32_t period = 0;
        std::string text;
        std::string before;  // the text after the pass before
    };

    void CheckElement(const host::Host& host, size_t index, uint32_t tick);
    // Whether the readout rebuilt in this pass: 1 yes, 0 no, -1 cannot tell (a rebuild that gave
    // the same deadline).
    int CheckPace(const host::Host& host, size_t index, uint32_t tick);
    void CheckSources(const host::Host& host) const;
    // The values of gauge_values.cpp: every pass, and a readout's text when it rebuilt (or, when
    // the watch cannot tell, either its new text or the one before).
    void CheckValues(const host::Host& host) const;
    void CheckText(const host::Host& host, size_t index, int rebuilt,
                   const std::string& before) const;
    std::string ExpectedText(const host::Host& host, host::Element element, size_t capacity) const;

    MouseHandler nav_ = nullptr;
    MouseHandler brg_ = nullptr;
    uint32_t cdi_source_ = 1;      // NAV1
    uint32_t bearing_source_ = 2;  // NAV2
    std::array<Pace, host::ElementCount> paces_{};
    std::array<int, host::ElementCount> rebuilt_{};
    uint64_t passes_ = 0;
};

// The tick a readout paces by: the tick count truncated toward zero, its low 32 bits kept; a count
// with no 64-bit integer value counts as 0.
uint32_t TickOf(double count);

}  // namespace ehsi::fuzz
