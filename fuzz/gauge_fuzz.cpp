// libFuzzer target: the gauge, reached only through the loaded module, driven by host actions
// decoded from the input; the watch checks every update pass.
//
// An input is a list of actions: a byte (taken modulo the number of kinds) and its operands.
//   0 set a number    token, number          4 one pass
//   1 set an integer  token, u32             5 passes with a rising tick: count, step
//   2 set a text      token, length, mode    6 a click: mode, then where
//   3 move the tick   mode, operand          7 a handler called directly: record, flags, point
//                                            8 a gauge routine: which, values
// A token byte below 0xF0 picks a catalogued token, any other is followed by a raw u32 token. A
// number byte picks a notable value, or is followed by raw bits, quarter degrees or a u32.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/byte_reader.h"
#include "fuzz/gauge_watch.h"
#include "fuzz/module_image.h"
#include "panel/mouse.h"
#include "panel/variables.h"

namespace ehsi::fuzz {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Values at the edges of what the gauge converts, formats and compares.
constexpr double Notable[] = {
    0.0,     -0.0,         1.0,    -1.0,       0.5,    359.4,  359.5,  359.99,   360.0,
    360.5,   -0.4,         -360.0, -1.0000001, 99.95,  9999.5, 514.5,  185150.0, 3.141592653589793,
    6.27,    6.2657,       1e9,    0x1p31,     0x1p32, 0x1p63, 0x1p64, 1e300,    -1e300,
    DBL_MAX, DBL_TRUE_MIN, NaN,    -NaN,       Inf,    -Inf,
};
constexpr size_t NotableCount = sizeof(Notable) / sizeof(Notable[0]);

// The most update passes one input runs, so every input stays quick.
constexpr uint64_t MaxPasses = 600;

class Driver {
  public:
    Driver(host::Host& host, ByteReader& in) : host_(host), in_(in), watch_(host) {}

    void Run() {
        while (!in_.empty() && passes_ < MaxPasses) {
            Act();
        }
    }

  private:
    void Act();
    Token PickToken();
    double PickNumber();
    void SetText();
    void MoveTick();
    void Pass();
    void Click();
    void CallHandler();
    void Routine();

    host::Host& host_;
    ByteReader& in_;
    GaugeWatch watch_;
    uint64_t passes_ = 0;
};

void Driver::Act() {
    switch (in_.Byte() % 9) {
        case 0:
            host_.variables().SetNumber(PickToken(), PickNumber());
            break;
        case 1:
            host_.variables().SetInteger(PickToken(), in_.U32());
            break;
        case 2:
            SetText();
            break;
        case 3:
            MoveTick();
            break;
        case 4:
            Pass();
            break;
        case 5: {
            const int count = in_.Byte() % 16 + 1;
            const double step = (in_.Byte() % 5) / 4.0;  // never more than one tick
            for (int i = 0; i < count; ++i) {
                host_.AdvanceTicks(step);
                Pass();
            }
            break;
        }
        case 6:
            Click();
            break;
        case 7:
            CallHandler();
            break;
        default:
            Routine();
            break;
    }
}

Token Driver::PickToken() {
    const uint8_t pick = in_.Byte();
    return pick < 0xF0 ? Catalogue[pick % CatalogueCount].token : static_cast<Token>(in_.U32());
}

double Driver::PickNumber() {
    const size_t pick = in_.Byte() % (NotableCount + 3);
    if (pick < NotableCount) {
        return Notable[pick];
    }
    if (pick == NotableCount) {
        return in_.Bits();
    }
    if (pick == NotableCount + 1) {
        return static_cast<int16_t>(in_.U16()) / 4.0;
    }
    return in_.U32();
}

// Identifiers of 0 to 300 bytes, any byte value: as given, or one byte repeated.
void Driver::SetText() {
    static constexpr Token Texts[] = {Token::Nav1Ident, Token::Nav2Ident, Token::GpsWaypointIdent};
    const uint8_t pick = in_.Byte() % 4;
    const Token token = pick < 3 ? Texts[pick] : PickToken();
    const size_t length = in_.U16() % 301;
    const uint8_t mode = in_.Byte();
    const std::string text =
        mode & 1 ? in_.Bytes(length) : std::string(length, static_cast<char>(in_.Byte()));
    host_.variables().SetText(token, text);
}

// Steps forward and back, across 2^31, 2^32 and the 64-bit edge, or to any value at all.
void Driver::MoveTick() {
    const double tick = host_.tick();
    switch (in_.Byte() % 8) {
        case 0:
            host_.SetTick(tick + (in_.Byte() % 9) / 4.0);
            break;
        case 1:
            host_.SetTick(tick - in_.Byte() % 32);
            break;
        case 2:
            host_.SetTick(tick + in_.U16());
            break;
        case 3:
            host_.SetTick(tick - in_.U32());
            break;
        case 4:
            host_.SetTick(0x1p31 + static_cast<int8_t>(in_.Byte()));
            break;
        case 5:
            host_.SetTick(0x1p32 + static_cast<int8_t>(in_.Byte()));
            break;
        case 6:
            host_.SetTick(PickNumber());
            break;
        default:
            host_.SetTick(0x1p63 + static_cast<int8_t>(in_.Byte()) * 2048.0);
            break;
    }
}

void Driver::Pass() {
    host_.Update();
    watch_.AfterPass(host_);
    ++passes_;
}

void Driver::Click() {
    const uint8_t mode = in_.Byte();
    const host::MouseButton button =
        mode & 0x80 ? host::MouseButton::Right : host::MouseButton::Left;
    host::ClickResult click;
    switch (mode % 3) {
        case 0:
            click = host_.ClickControl(static_cast<host::Control>(in_.Byte() % host::ControlCount),
                                       button);
            break;
        case 1: {
            // Mostly on and around the gauge; with bit 0x40 anywhere at all.
            const bool anywhere = mode & 0x40;
            const int32_t x = anywhere ? static_cast<int32_t>(in_.U32()) : in_.U16() % 340 - 8;
            const int32_t y = anywhere ? static_cast<int32_t>(in_.U32()) : in_.U16() % 340 - 8;
            click = host_.Click(x, y, button);
            break;
        }
        default: {
            const double x = PickNumber();
            const double y = PickNumber();
            const host::DrawnSize drawn{.width = PickNumber(), .height = PickNumber()};
            click = host_.Click(x, y, drawn, button);
            break;
        }
    }
    watch_.Clicked(host_, click);
}

// Any record of the mouse list that has a handler, with any flags: buttons act on every call,
// knobs send at most one key event, and every handler returns 0.
void Driver::CallHandler() {
    static constexpr uint32_t Flags[] = {0,
                                         LeftClick,
                                         RightClick,
                                         OtherMouseEvent,
                                         LeftClick | RightClick,
                                         LeftClick | OtherMouseEvent,
                                         LeftClick | RightClick | OtherMouseEvent};
    const MouseArea& record = host_.gauge().mouse_list[in_.Byte() % 8];
    const uint8_t pick = in_.Byte() % (std::size(Flags) + 1);
    const uint32_t flags = pick < std::size(Flags) ? Flags[pick] : in_.U32();
    const MousePoint point{.x = static_cast<int8_t>(in_.Byte()),
                           .y = static_cast<int8_t>(in_.Byte())};
    if (!record.handler) {
        return;
    }
    const size_t sent = host_.key_events().size();
    const uint32_t result = record.handler(&point, flags);
    watch_.Handled(record.handler);
    if (result != 0 || host_.key_events().size() > sent + 1) {
        Broken("a handler returned " + std::to_string(result) + " or sent more than one key event");
    }
}

void Driver::Routine() {
    switch (in_.Byte() % 8) {
        case 0:
            host_.Query();
            break;
        case 1:
            host_.Install(in_.U32());
            break;
        case 2:
            host_.Initialize();
            break;
        case 3:
            host_.Generate(in_.U32());
            break;
        case 4:
            host_.Draw();
            break;
        case 5:
            host_.Kill();
            break;
        case 6: {
            const uint32_t a = in_.U32();
            const uint32_t b = in_.U32();
            host_.CallServiceCallback(a, b, in_.U32());
            break;
        }
        default:
            Pass();
            break;
    }
}

}  // namespace
}  // namespace ehsi::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ehsi::fuzz::TheModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<ehsi::host::Host> host = ehsi::fuzz::FreshHost();
    ehsi::fuzz::ByteReader in(data, size);
    ehsi::fuzz::Driver(*host, in).Run();
    return 0;
}
