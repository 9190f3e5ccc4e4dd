// The host substitute's names for the gauge's 24 elements in chain order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ehsi::host {

// Chain order: the order in which the host evaluates and draws the elements.
enum class Element : uint8_t {
    // Background is 0 and each later enumerator is one more, so an element's value is both its
    // place in the chain and its index into ElementNames.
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
    // Count is not an element: it equals the number of elements (24) and sizes the tables indexed
    // by Element.
    Count,
};

inline constexpr size_t ElementCount = static_cast<size_t>(Element::Count);

// Indexed by Element value, so the names must stay in the enum's order.
inline constexpr const char* ElementNames[] = {
    "Background",         "CompassCard",        "DeviationBar",
    "CoursePointer",      "BearingPointer1",    "BearingPointer2",
    "HeadingBugMarker",   "GlideslopeScale",    "GlideslopePointer",
    "HeadingReadout",     "HeadingBugReadout",  "CourseReadout",
    "GroundSpeedReadout", "CdiDistanceReadout", "Bearing1DistanceReadout",
    "Bearing2Label",      "Bearing1Label",      "Bearing2Readout",
    "Bearing1Readout",    "CdiIdentReadout",    "SourceAnnunciator",
    "LocalizerPointer",   "ToFromIndicator",    "FailureCross",
};
// Stops the build when a name is added or dropped without the enum changing to match.
static_assert(sizeof(ElementNames) / sizeof(ElementNames[0]) == ElementCount);

// The element must be one of the 24; the array has no entry for Count.
constexpr const char* ElementName(Element element) {
    return ElementNames[static_cast<size_t>(element)];
}

}  // namespace ehsi::host
