// How a host reaches into an element record by kind: its own variables, its callbacks, its text buffer, its kind's name.
#pragma once

#include <array>
#include <cstddef>

#include "panel/elements.h"
#include "panel/variables.h"

namespace ehsi {

// The records an element owns, in the order the host refreshes them; unused places are null.
inline std::array<HostVariable*, 3> OwnVariables(ElementHeader* element) {
    switch (element->kind) {
        case ElementKind::Needle:
            return {&AsNeedle(element).source};
        case ElementKind::String: {
            StringElement& s = AsString(element);
            return {&s.first, &s.second, &s.third};
        }
        case ElementKind::Slider: {
            auto& s = *reinterpret_cast<SliderElement*>(element);
            return {&s.x_variable, &s.y_variable};
        }
        case ElementKind::Icon:
            return {&reinterpret_cast<IconElement*>(element)->source};
        case ElementKind::Sprite: {
            auto& s = *reinterpret_cast<SpriteElement*>(element);
            return {&s.x_variable, &s.y_variable, &s.rotation_variable};
        }
        case ElementKind::StaticImage:
            break;
    }
    return {};
}

inline std::array<const HostVariable*, 3> OwnVariables(const ElementHeader* element) {
    const std::array<HostVariable*, 3> records = OwnVariables(const_cast<ElementHeader*>(element));
    return {records[0], records[1], records[2]};
}

// Where an element keeps its callbacks, by axis: needles, icons and strings have one; sliders x
// and y; sprites x, y and rotation. Null where the kind has no such axis.
inline std::array<ValueCallback*, 3> CallbackFields(ElementHeader* element) {
    switch (element->kind) {
        case ElementKind::Needle:
            return {&AsNeedle(element).callback, nullptr, nullptr};
        case ElementKind::String:
            return {&AsString(element).callback, nullptr, nullptr};
        case ElementKind::Slider: {
            auto& s = *reinterpret_cast<SliderElement*>(element);
            return {&s.x_callback, &s.y_callback, nullptr};
        }
        case ElementKind::Icon:
            return {&reinterpret_cast<IconElement*>(element)->callback, nullptr, nullptr};
        case ElementKind::Sprite: {
            auto& s = *reinterpret_cast<SpriteElement*>(element);
            return {&s.x_callback, &s.y_callback, &s.rotation_callback};
        }
        case ElementKind::StaticImage:
            break;
    }
    return {nullptr, nullptr, nullptr};
}

// The callbacks an element names, by axis; null where it names none.
inline std::array<ValueCallback, 3> Callbacks(ElementHeader* element) {
    std::array<ValueCallback, 3> callbacks{};
    const std::array<ValueCallback*, 3> fields = CallbackFields(element);
    for (size_t axis = 0; axis < fields.size(); ++axis) {
        callbacks[axis] = fields[axis] ? *fields[axis] : nullptr;
    }
    return callbacks;
}

// The text buffer a host supplies a string element: its maximum characters and the terminator.
inline size_t TextBufferSize(const StringElement& s) {
    return static_cast<size_t>(s.max_chars > 0 ? s.max_chars : 0) + 1;
}

inline const char* ElementKindName(ElementKind kind) {
    switch (kind) {
        case ElementKind::StaticImage:
            return "static";
        case ElementKind::Needle:
            return "needle";
        case ElementKind::String:
            return "string";
        case ElementKind::Slider:
            return "slider";
        case ElementKind::Icon:
            return "icon";
        case ElementKind::Sprite:
            return "sprite";
    }
    return "?";
}

}  // namespace ehsi
