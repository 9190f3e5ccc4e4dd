// Compass card, heading bug, course pointer, deviation bar rotation.
#include "state/services.h"
#include "state/sources.h"
#include "state/state.h"
#include "nav/nav.h"

namespace ehsi {

namespace {

// The deviation source's course; GPS has none of its own and follows NAV1, as does a stray
// source value.
double SelectedCourse() {
    return LookupVariable(*CourseSource().course).value.number;
}

}  // namespace

// The only display callback that looks up the heading: every later callback of the pass reads the
// record as it leaves it, which is why the compass card is the first element with a callback.
double EHSI_HOSTCALL CompassCardAngle(ElementHeader*) {
    return LookupVariable(HeadingVar).value.number;
}

// The bug is painted at the right-hand rim, so 90 degrees bring it to the top; the extra half
// degree is part of every angle the gauge forms by subtracting the heading.
double EHSI_HOSTCALL HeadingBugAngle(ElementHeader* element) {
    const double bug = AsNeedle(element).source.value.number;
    return (bug + 0.5) - (HeadingVar.value.number + 90.0);
}

double EHSI_HOSTCALL CoursePointerAngle(ElementHeader*) {
    const double course = SelectedCourse();
    return course - (HeadingVar.value.number - 0.5);
}

// The bar's rotation scale of -1 turns it clockwise by the same angle as the course pointer.
double EHSI_HOSTCALL DeviationBarAngle(ElementHeader*) {
    const double course = SelectedCourse();
    return course - (HeadingVar.value.number - 0.5);
}

}  // namespace ehsi
