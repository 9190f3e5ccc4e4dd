// Navigation source state and the display callbacks of the element chain; read by layout, controls.
#pragma once

#include <cstdint>

#include "layout/elements.h"

namespace ehsi {

// Module-wide values, one copy per loaded module, starting from the image's data.
extern uint32_t CdiSource;     // 1 NAV1, 2 NAV2, 3 GPS; written by the NAV button
extern int32_t BearingSource;  // 2 NAV2, 3 GPS; written by the BRG button
extern const double GpsDeviationScale;
extern uint32_t NoSignalFlag;     // written by the identifier readout, read by the failure cross
extern uint32_t Nav1GlideActive;  // written by the glideslope scale, read by the annunciator
extern uint32_t Nav2GlideActive;

double EHSI_HOSTCALL CompassCardAngle(ElementHeader* element);
double EHSI_HOSTCALL HeadingBugAngle(ElementHeader* element);
double EHSI_HOSTCALL CoursePointerAngle(ElementHeader* element);
double EHSI_HOSTCALL DeviationBarAngle(ElementHeader* element);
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
