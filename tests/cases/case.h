// The shape of a gauge case, a script of what a host sets, runs and clicks and what it must then
// see; read by the case table and by both hosts' runners (the native tests and the Windows test
// host).
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/mouse.h"
#include "design/design.h"
#include "panel/elements.h"
#include "panel/linkage.h"
#include "panel/variables.h"

namespace ehsi::cases {

using design::Element;

// What one line of a script does. The Set and routine lines drive the gauge as the simulator does;
// the Expect lines check what the host has seen up to that line.
enum class Op : uint8_t {
    End,         // the script's end: the rest of the array is unused
    SetNumber,   // token, number
    SetInteger,  // token, integer
    SetText,     // token, text
    SetTick,     // number: the host's tick counter
    Query,       // the gauge routines, through the gauge header
    Install,     // integer: the routine's argument
    Initialize,
    Update,    // one update pass over the element chain
    Generate,  // integer: the routine's argument
    Draw,
    Kill,
    Click,          // x, y, integer (mouse-event flags): routed through the mouse list
    CallHandler,    // integer2 (mouse list index), integer (flags): the handler called directly
    ExpectValue,    // element, axis, number: what the element's callback returned in the last pass
    ExpectHidden,   // element, integer (1 hidden, 0 shown) after the last pass
    ExpectText,     // element, text: what the string element's callback wrote
    ExpectKey,      // integer (key event id), integer2 (value): the next key event sent
    ExpectService,  // integer (byte offset), integer2 (argument): the next standard service called
    ExpectNoMoreServices,
};

// Callback axes: needles, icons and strings use Main; sliders X and Y; sprites X, Y and Rotation.
inline constexpr uint8_t AxisMain = 0;
inline constexpr uint8_t AxisX = 0;
inline constexpr uint8_t AxisY = 1;
inline constexpr uint8_t AxisRotation = 2;

struct Action {
    Op op = Op::End;
    Token token = Token::None;
    Element element = Element::Count;
    uint8_t axis = AxisMain;
    double number = 0.0;
    uint32_t integer = 0;
    uint32_t integer2 = 0;
    int32_t x = 0;
    int32_t y = 0;
    const char* text = nullptr;
};

inline constexpr size_t MaxActions = 48;

// One case: a fresh load of the module, the script, and at the end every key event must have been
// expected. The name is an identifier, so test frameworks can use it as it stands.
struct Case {
    const char* name = nullptr;
    Action script[MaxActions]{};
};

// Script lines.
constexpr Action Set(Token token, double number) {
    return {.op = Op::SetNumber, .token = token, .number = number};
}
constexpr Action SetInt(Token token, uint32_t integer) {
    return {.op = Op::SetInteger, .token = token, .integer = integer};
}
constexpr Action SetText(Token token, const char* text) {
    return {.op = Op::SetText, .token = token, .text = text};
}
constexpr Action Tick(double tick) {
    return {.op = Op::SetTick, .number = tick};
}
constexpr Action Query() {
    return {.op = Op::Query};
}
constexpr Action Install(uint32_t value) {
    return {.op = Op::Install, .integer = value};
}
constexpr Action Initialize() {
    return {.op = Op::Initialize};
}
constexpr Action Pass() {
    return {.op = Op::Update};
}
constexpr Action Generate(uint32_t value) {
    return {.op = Op::Generate, .integer = value};
}
constexpr Action Draw() {
    return {.op = Op::Draw};
}
constexpr Action Kill() {
    return {.op = Op::Kill};
}

// A point of the gauge face in design pixels.
struct Point {
    int32_t x;
    int32_t y;
};

constexpr Action Click(Point at, uint32_t flags) {
    return {.op = Op::Click, .integer = flags, .x = at.x, .y = at.y};
}
constexpr Action CallHandler(uint32_t list_index, uint32_t flags) {
    return {.op = Op::CallHandler, .integer = flags, .integer2 = list_index};
}

constexpr Action Value(Element element, double value, uint8_t axis = AxisMain) {
    return {.op = Op::ExpectValue, .element = element, .axis = axis, .number = value};
}
constexpr Action Hidden(Element element) {
    return {.op = Op::ExpectHidden, .element = element, .integer = 1};
}
constexpr Action Shown(Element element) {
    return {.op = Op::ExpectHidden, .element = element, .integer = 0};
}
constexpr Action Text(Element element, const char* text) {
    return {.op = Op::ExpectText, .element = element, .text = text};
}
constexpr Action Key(KeyEvent id, uint32_t value) {
    return {.op = Op::ExpectKey, .integer = static_cast<uint32_t>(id), .integer2 = value};
}
constexpr Action Service(ServiceOffset offset, uint32_t value = 0) {
    return {.op = Op::ExpectService, .integer = static_cast<uint32_t>(offset), .integer2 = value};
}
constexpr Action NoMoreServices() {
    return {.op = Op::ExpectNoMoreServices};
}

// The gauge's chain as every host must find it by walking from the root: kind, first picture and,
// for icons, how many consecutive pictures.
struct Link {
    Element element;
    ElementKind kind;
    uint32_t artwork;
    uint32_t images;
};

constexpr bool IsIdentifier(const char* name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
        const bool digit = *c >= '0' && *c <= '9';
        if (!letter && !(digit && c != name)) {
            return false;
        }
    }
    return true;
}

}  // namespace ehsi::cases
