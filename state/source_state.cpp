// The source selections, the flags passed between elements and the import list through which the
// host hands over its services, as the image holds them at load.
#include "state/services.h"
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

// The host writes the address of its service table into the panel entry before it calls anything.
constinit ehsi::ImportList ImportTable = {
    .panel = {.service_id = ehsi::PanelServicesId, .table = nullptr},
    .end = {.service_id = 0, .table = nullptr},
};
