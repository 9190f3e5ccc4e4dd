// Sizes and offsets of every record the host reads byte for byte; compiled for the 32-bit targets, where a wrong offset fails the build.
#include <cstddef>

#include "panel/mouse.h"
#include "panel/elements.h"
#include "panel/linkage.h"
#include "panel/variables.h"

namespace ehsi {

// Any target whose pointers are not 4 bytes fails here, so only 32-bit builds can compile this
// file; every pointer and callback offset below counts 4 bytes.
static_assert(sizeof(void*) == 4, "the layout checks describe the 32-bit host");

// The message names the type, or the type and field, so a failing build says which record moved.
#define EHSI_SIZE(type, size) static_assert(sizeof(type) == (size), #type)
#define EHSI_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field)

// Token, pointer and type take 4 bytes each, so the 8-byte value starts at 12 and the previous
// value at 20; 20 + 8 gives 28. These offsets hold only because doubles sit on 4-byte boundaries
// inside the records.
EHSI_SIZE(HostVariable, 28);
EHSI_OFFSET(HostVariable, token, 0);
EHSI_OFFSET(HostVariable, host_pointer, 4);
EHSI_OFFSET(HostVariable, value_type, 8);
EHSI_OFFSET(HostVariable, value, 12);
EHSI_OFFSET(HostVariable, previous, 20);

// Two entries of a 4-byte id and a 4-byte table pointer.
EHSI_SIZE(ImportList, 16);
EHSI_OFFSET(ImportList, panel.service_id, 0);
EHSI_OFFSET(ImportList, panel.table, 4);
EHSI_OFFSET(ImportList, end.service_id, 8);
EHSI_OFFSET(ImportList, end.table, 12);

// Six 4-byte fields end at 24, and the two gauge pointers give 24 + 8 = 32.
EHSI_SIZE(ModuleLinkage, 32);
EHSI_OFFSET(ModuleLinkage, module_id, 0);
EHSI_OFFSET(ModuleLinkage, startup, 4);
EHSI_OFFSET(ModuleLinkage, shutdown, 8);
EHSI_OFFSET(ModuleLinkage, flags, 12);
EHSI_OFFSET(ModuleLinkage, priority, 16);
EHSI_OFFSET(ModuleLinkage, module_version, 20);
EHSI_OFFSET(ModuleLinkage, gauges, 24);

// After the ten routine and name fields come reserved40 and design_size; reserved48 spans eight
// words from 48 to 80, and host_tail spans eight words from 88 to 120.
EHSI_OFFSET(GaugeHeader, header_version, 0);
EHSI_OFFSET(GaugeHeader, name, 4);
EHSI_OFFSET(GaugeHeader, elements, 8);
EHSI_OFFSET(GaugeHeader, query, 12);
EHSI_OFFSET(GaugeHeader, install, 16);
EHSI_OFFSET(GaugeHeader, initialize, 20);
EHSI_OFFSET(GaugeHeader, update, 24);
EHSI_OFFSET(GaugeHeader, generate, 28);
EHSI_OFFSET(GaugeHeader, draw, 32);
EHSI_OFFSET(GaugeHeader, kill, 36);
EHSI_OFFSET(GaugeHeader, reserved40, 40);
EHSI_OFFSET(GaugeHeader, design_size, 44);
EHSI_OFFSET(GaugeHeader, reserved48, 48);
EHSI_OFFSET(GaugeHeader, mouse_list, 80);
EHSI_OFFSET(GaugeHeader, service_callback, 84);
EHSI_OFFSET(GaugeHeader, host_tail, 88);
EHSI_SIZE(GaugeHeader, 120);

// The table's 4-byte slots put each service at its ServiceOffset value. For example,
// LookupVariable 0xa0 / 4 is slot 40, which is byte 160 (0xa0) and the last of the 0xa4 / 4 = 41
// slots.
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardQuery)], 0x60);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardInstall)], 0x64);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardInitialize)], 0x68);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardUpdate)], 0x6c);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardGenerate)], 0x70);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardDraw)], 0x74);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::StandardKill)], 0x7c);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::SendKeyEvent)], 0x90);
EHSI_OFFSET(PanelServiceTable, entry[ServiceSlot(ServiceOffset::LookupVariable)], 0xa0);

// Three 4-byte words.
EHSI_SIZE(FailureRecord, 12);
EHSI_OFFSET(FailureRecord, key, 0);
EHSI_OFFSET(FailureRecord, action, 4);
EHSI_OFFSET(FailureRecord, reserved, 8);

// Fifteen 4-byte fields.
EHSI_SIZE(ElementHeader, 60);
EHSI_OFFSET(ElementHeader, kind, 0);
EHSI_OFFSET(ElementHeader, artwork, 4);
EHSI_OFFSET(ElementHeader, x, 8);
EHSI_OFFSET(ElementHeader, y, 12);
EHSI_OFFSET(ElementHeader, previous_x, 16);
EHSI_OFFSET(ElementHeader, previous_y, 20);
EHSI_OFFSET(ElementHeader, reference_x, 24);
EHSI_OFFSET(ElementHeader, reference_y, 28);
EHSI_OFFSET(ElementHeader, gauge, 32);
EHSI_OFFSET(ElementHeader, previous, 36);
EHSI_OFFSET(ElementHeader, next, 40);
EHSI_OFFSET(ElementHeader, failures, 44);
EHSI_OFFSET(ElementHeader, flags, 48);
EHSI_OFFSET(ElementHeader, flags2, 52);
EHSI_OFFSET(ElementHeader, reserved, 56);

// The header's 60 bytes plus 36 host bytes.
EHSI_SIZE(StaticImageElement, 96);

// The source record follows the header directly: 60 + 28 = 88, 88 + 136 = 224, and the 4-byte
// callback plus 8 host bytes end at 236.
EHSI_SIZE(NeedleElement, 236);
EHSI_OFFSET(NeedleElement, source, 60);
EHSI_OFFSET(NeedleElement, parameters, 88);
EHSI_OFFSET(NeedleElement, callback, 224);
EHSI_OFFSET(NeedleElement, host, 228);

// The three records at 60, 88 and 116 end at 144, and the 40 host bytes bring text to 184.
EHSI_SIZE(StringElement, 324);
EHSI_OFFSET(StringElement, first, 60);
EHSI_OFFSET(StringElement, second, 88);
EHSI_OFFSET(StringElement, third, 116);
EHSI_OFFSET(StringElement, host144, 144);
EHSI_OFFSET(StringElement, text, 184);
EHSI_OFFSET(StringElement, host188, 188);
EHSI_OFFSET(StringElement, box_width, 192);
EHSI_OFFSET(StringElement, box_height, 196);
EHSI_OFFSET(StringElement, host200, 200);
EHSI_OFFSET(StringElement, text_colour, 208);
EHSI_OFFSET(StringElement, background_colour, 212);
EHSI_OFFSET(StringElement, highlight_colour, 216);
EHSI_OFFSET(StringElement, host220, 220);
EHSI_OFFSET(StringElement, font_face, 248);
EHSI_OFFSET(StringElement, font_weight, 280);
EHSI_OFFSET(StringElement, charset, 284);
EHSI_OFFSET(StringElement, text_format, 288);
EHSI_OFFSET(StringElement, max_chars, 292);
EHSI_OFFSET(StringElement, host296, 296);
EHSI_OFFSET(StringElement, callback, 312);
EHSI_OFFSET(StringElement, host316, 316);

// x_scale, a double, lies at 92, which is not a multiple of 8; 92 + 8 = 100.
EHSI_SIZE(SliderElement, 192);
EHSI_OFFSET(SliderElement, x_variable, 60);
EHSI_OFFSET(SliderElement, host88, 88);
EHSI_OFFSET(SliderElement, x_scale, 92);
EHSI_OFFSET(SliderElement, host100, 100);
EHSI_OFFSET(SliderElement, y_variable, 104);
EHSI_OFFSET(SliderElement, host132, 132);
EHSI_OFFSET(SliderElement, y_scale, 136);
EHSI_OFFSET(SliderElement, host144, 144);
EHSI_OFFSET(SliderElement, x_callback, 168);
EHSI_OFFSET(SliderElement, y_callback, 172);
EHSI_OFFSET(SliderElement, host176, 176);

// The record ends with the callback at 132 and 4 host bytes at 136, giving 140.
EHSI_SIZE(IconElement, 140);
EHSI_OFFSET(IconElement, source, 60);
EHSI_OFFSET(IconElement, switching88, 88);
EHSI_OFFSET(IconElement, image_count, 112);
EHSI_OFFSET(IconElement, switching116, 116);
EHSI_OFFSET(IconElement, callback, 132);
EHSI_OFFSET(IconElement, host136, 136);

// The two floats at 180 and 184 come before 128 host bytes, so the three callbacks start at 316
// and the 24 host bytes end at 352.
EHSI_SIZE(SpriteElement, 352);
EHSI_OFFSET(SpriteElement, x_variable, 60);
EHSI_OFFSET(SpriteElement, host88, 88);
EHSI_OFFSET(SpriteElement, x_scale, 92);
EHSI_OFFSET(SpriteElement, y_variable, 100);
EHSI_OFFSET(SpriteElement, host128, 128);
EHSI_OFFSET(SpriteElement, y_scale, 132);
EHSI_OFFSET(SpriteElement, rotation_variable, 140);
EHSI_OFFSET(SpriteElement, host168, 168);
EHSI_OFFSET(SpriteElement, rotation_scale, 172);
EHSI_OFFSET(SpriteElement, texture_scale_x, 180);
EHSI_OFFSET(SpriteElement, texture_scale_y, 184);
EHSI_OFFSET(SpriteElement, host188, 188);
EHSI_OFFSET(SpriteElement, x_callback, 316);
EHSI_OFFSET(SpriteElement, y_callback, 320);
EHSI_OFFSET(SpriteElement, rotation_callback, 324);
EHSI_OFFSET(SpriteElement, host328, 328);

// Eleven 4-byte fields make the 44 bytes the host steps by.
EHSI_SIZE(MouseArea, 44);
EHSI_OFFSET(MouseArea, kind, 0);
EHSI_OFFSET(MouseArea, x, 4);
EHSI_OFFSET(MouseArea, y, 8);
EHSI_OFFSET(MouseArea, width, 12);
EHSI_OFFSET(MouseArea, height, 16);
EHSI_OFFSET(MouseArea, cursor, 20);
EHSI_OFFSET(MouseArea, help_id, 24);
EHSI_OFFSET(MouseArea, accepted, 28);
EHSI_OFFSET(MouseArea, key_event, 32);
EHSI_OFFSET(MouseArea, handler, 36);
EHSI_OFFSET(MouseArea, reserved, 40);

#undef EHSI_SIZE
#undef EHSI_OFFSET

}  // namespace ehsi
