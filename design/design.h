// What every part of this tree calls the gauge by and what the host's records do not carry: the
// names we give the 24 elements in chain order, the size the gauge is drawn at by design and the
// rate of the host's tick count. The gauge, both hosts, the bench page's reference and the tests
// all read them from here; what the records carry (boxes, flags, kinds, counts, pictures, failure
// keys) every host reads from the loaded module's records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ehsi::design {

// Chain order: the order in which the host evaluates and draws the elements.
enum class Element : uint8_t {
    Background,
    CompassCard,
    DeviationBar,
    CoursePointer,
    BearingPointer1,
    BearingPointer2,
    HeadingBugMarker,
    GlideslopeScale,
    GlideslopePointer,
    HeadingReadout,
    HeadingBugReadout,
    CourseReadout,
    GroundSpeedReadout,
    CdiDistanceReadout,
    Bearing1DistanceReadout,
    Bearing2Label,
    Bearing1Label,
    Bearing2Readout,
    Bearing1Readout,
    CdiIdentReadout,
    SourceAnnunciator,
    LocalizerPointer,
    ToFromIndicator,
    FailureCross,
    Count,
};

inline constexpr size_t ElementCount = static_cast<size_t>(Element::Count);

// clang-format off
inline constexpr const char* ElementNames[] = {
    "Background", "CompassCard", "DeviationBar", "CoursePointer", "BearingPointer1",
    "BearingPointer2", "HeadingBugMarker", "GlideslopeScale", "GlideslopePointer",
    "HeadingReadout", "HeadingBugReadout", "CourseReadout", "GroundSpeedReadout",
    "CdiDistanceReadout", "Bearing1DistanceReadout", "Bearing2Label", "Bearing1Label",
    "Bearing2Readout", "Bearing1Readout", "CdiIdentReadout", "SourceAnnunciator",
    "LocalizerPointer", "ToFromIndicator", "FailureCross",
};
// clang-format on
static_assert(sizeof(ElementNames) / sizeof(ElementNames[0]) == ElementCount);

constexpr const char* ElementName(Element element) {
    return ElementNames[static_cast<size_t>(element)];
}

// The eleven text readouts stand together in the chain, from the heading to the identifier.
inline constexpr Element FirstReadout = Element::HeadingReadout;
inline constexpr Element LastReadout = Element::CdiIdentReadout;
inline constexpr size_t ReadoutCount =
    static_cast<size_t>(LastReadout) - static_cast<size_t>(FirstReadout) + 1;
static_assert(ReadoutCount == 11);

// The gauge is designed square at this many pixels: its records place everything in these pixels.
inline constexpr int32_t DesignSize = 325;

// The host's tick count advances this many times a simulated second, one update pass a tick.
inline constexpr uint32_t TicksPerSecond = 18;

}  // namespace ehsi::design
