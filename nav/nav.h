// The navigation display callbacks: compass card, pointers, deviation, annunciators.
#pragma once

#include <cstdint>

#include "panel/elements.h"

namespace ehsi {

// Each declaration has the ValueCallback shape, so an element's callback field can hold it and the
// host calls it with that element's own header.
double EHSI_HOSTCALL CompassCardAngle(ElementHeader* element);
double EHSI_HOSTCALL HeadingBugAngle(ElementHeader* element);
double EHSI_HOSTCALL CoursePointerAngle(ElementHeader* element);
double EHSI_HOSTCALL DeviationBarAngle(ElementHeader* element);
// These three read the receiver from SelectedCdiSource; the two pointer callbacks also write their
// element's HiddenBit on every call.
double EHSI_HOSTCALL DeviationBarOffset(ElementHeader* element);
double EHSI_HOSTCALL LocalizerPointerOffset(ElementHeader* element);
double EHSI_HOSTCALL GlideslopePointerOffset(ElementHeader* element);
double EHSI_HOSTCALL GlideslopeScaleIcon(ElementHeader* element);
double EHSI_HOSTCALL BearingPointer1Angle(ElementHeader* element);
double EHSI_HOSTCALL BearingPointer2Angle(ElementHeader* element);
double EHSI_HOSTCALL SourceAnnunciatorIcon(ElementHeader* element);
double EHSI_HOSTCALL ToFromIcon(ElementHeader* element);
double EHSI_HOSTCALL FailureCrossIcon(ElementHeader* element);

}  // namespace ehsi
