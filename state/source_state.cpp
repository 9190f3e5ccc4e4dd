// The source selections and the flags passed between elements, as the image holds them at load.
#include "state/state.h"

namespace ehsi {

// Initial values are the image's data: nothing runs at load to set them.
constinit uint32_t CdiSource = 1;
constinit int32_t BearingSource = 2;
constexpr double GpsDeviationScale = 1.0;
constinit uint32_t NoSignalFlag = 0;
constinit uint32_t Nav1GlideActive = 0;
constinit uint32_t Nav2GlideActive = 0;

}  // namespace ehsi
