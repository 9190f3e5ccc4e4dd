// The bezel's five click handlers: the NAV and BRG buttons change the source selections, SYNC
// and the two knobs send key events.
#pragma once

#include <cstdint>

#include "panel/mouse.h"

namespace ehsi {

uint32_t EHSI_HOSTCALL NavButtonClick(const MousePoint* point, uint32_t flags);
uint32_t EHSI_HOSTCALL BrgButtonClick(const MousePoint* point, uint32_t flags);
uint32_t EHSI_HOSTCALL SyncButtonClick(const MousePoint* point, uint32_t flags);
uint32_t EHSI_HOSTCALL CourseKnobClick(const MousePoint* point, uint32_t flags);
uint32_t EHSI_HOSTCALL HeadingKnobClick(const MousePoint* point, uint32_t flags);

}  // namespace ehsi
