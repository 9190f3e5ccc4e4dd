// The gauge's own records in the host's formats: the "ehsi" header and its routines, the 24
// elements in chain order, the failure list they share and the mouse list of the bezel.
#pragma once

#include <cstdint>

#include "design/design.h"
#include "panel/elements.h"
#include "panel/linkage.h"
#include "panel/mouse.h"

namespace ehsi {

extern GaugeHeader EhsiGauge;
extern ElementHeader* const EhsiElementList[];

void EHSI_HOSTCALL GaugeQuery();
void EHSI_HOSTCALL GaugeInstall(uint32_t value);
void EHSI_HOSTCALL GaugeInitialize();
void EHSI_HOSTCALL GaugeUpdate();
void EHSI_HOSTCALL GaugeGenerate(uint32_t value);
void EHSI_HOSTCALL GaugeDraw();
void EHSI_HOSTCALL GaugeKill();
void EHSI_HOSTCALL GaugeServiceCallback(uint32_t a, uint32_t b, uint32_t c);
void EHSI_HOSTCALL ModuleStartup();
void EHSI_HOSTCALL ModuleShutdown();

extern const FailureRecord CommonFailureList[];

// The 24 elements in chain order, which is also drawing and evaluation order.
extern StaticImageElement Background;
extern SpriteElement CompassCard;
extern SpriteElement DeviationBar;
extern NeedleElement CoursePointer;
extern NeedleElement BearingPointer1;
extern NeedleElement BearingPointer2;
extern NeedleElement HeadingBugMarker;
extern IconElement GlideslopeScale;
extern SliderElement GlideslopePointer;
extern StringElement HeadingReadout;
extern StringElement HeadingBugReadout;
extern StringElement CourseReadout;
extern StringElement GroundSpeedReadout;
extern StringElement CdiDistanceReadout;
extern StringElement Bearing1DistanceReadout;
extern StringElement Bearing2Label;
extern StringElement Bearing1Label;
extern StringElement Bearing2Readout;
extern StringElement Bearing1Readout;
extern StringElement CdiIdentReadout;
extern IconElement SourceAnnunciator;
extern SliderElement LocalizerPointer;
extern IconElement ToFromIndicator;
extern IconElement FailureCross;

// The list the gauge header points at: parent, five areas, close, end, as many records as its
// rows. Writable: the host owns the reserved word of each record.
extern MouseArea MouseList[];

}  // namespace ehsi

// The module's linkage record, under the plain name the host finds it by.
extern "C" {
EHSI_EXPORT extern ehsi::ModuleLinkage Linkage;
}
