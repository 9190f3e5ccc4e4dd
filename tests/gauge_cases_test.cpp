// The gauge cases shared with the Windows test host, run here through the host substitute against
// the native module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cases/gauge_cases.h"
#include "tests/cases/run_case.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

static_assert(cases::AxisX == host::AxisX && cases::AxisY == host::AxisY &&
              cases::AxisRotation == host::AxisRotation);

// The host substitute in the shape the case runner drives.
class NativeHost {
  public:
    explicit NativeHost(host::Host& host) : host_(host) {}

    void SetNumber(Token token, double value) { host_.variables().SetNumber(token, value); }
    void SetInteger(Token token, uint32_t value) { host_.variables().SetInteger(token, value); }
    void SetText(Token token, const char* text) { host_.variables().SetText(token, text); }
    void SetTick(double tick) { host_.SetTick(tick); }

    void Query() { host_.Query(); }
    void Install(uint32_t value) { host_.Install(value); }
    void Initialize() { host_.Initialize(); }
    void Update() { host_.Update(); }
    void Generate(uint32_t value) { host_.Generate(value); }
    void Draw() { host_.Draw(); }
    void Kill() { host_.Kill(); }

    const MouseArea* MouseList() { return host_.gauge().mouse_list; }
    uint32_t CallHandler(const MouseArea& area, MousePoint point, uint32_t flags) {
        return area.handler(&point, flags);
    }

    bool Value(cases::Element element, int axis, double* value) {
        const host::ElementResult& result = host_.result(element);
        *value = result.value[axis];
        return result.has_value[axis];
    }
    bool Hidden(cases::Element element) { return host_.result(element).hidden; }
    std::string Text(cases::Element element) { return host_.text(element); }

    std::vector<cases::SeenKey> Keys() {
        std::vector<cases::SeenKey> keys;
        for (const host::KeyEventRecord& key : host_.key_events()) {
            keys.push_back({key.id, key.value});
        }
        return keys;
    }
    std::vector<cases::SeenService> Services() {
        std::vector<cases::SeenService> services;
        for (const host::ServiceCall& call : host_.calls()) {
            if (call.service <= host::Service::StandardKill) {
                services.push_back({call.offset, call.element, call.value});
            }
        }
        return services;
    }
    const void* Root() { return host_.result(host::Element::Background).element; }
    std::vector<std::string> Faults() {
        std::vector<std::string> faults;
        for (const host::ServiceCall& call : host_.calls()) {
            if (call.service == host::Service::Unexpected) {
                faults.push_back(cases::Format("call of service slot 0x%X", call.offset));
            }
        }
        return faults;
    }

  private:
    host::Host& host_;
};

class GaugeCaseTest : public GaugeTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GaugeCaseTest, Runs) {
    NativeHost native(host());
    for (const std::string& failure : cases::RunCase(cases::Cases[GetParam()], native)) {
        ADD_FAILURE() << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, GaugeCaseTest,
                         ::testing::Range<size_t>(0, std::size(cases::Cases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(cases::Cases[info.param].name);
                         });

using GaugeChainTest = GaugeTest;

// The chain every host must find from the root, with the pictures each element names.
TEST_F(GaugeChainTest, TheHostFindsTheSharedChain) {
    ASSERT_EQ(host().element_count(), std::size(cases::Chain));
    for (const cases::Link& link : cases::Chain) {
        SCOPED_TRACE(host::ElementName(link.element));
        const ElementHeader* element = host().result(link.element).element;
        EXPECT_EQ(element->kind, link.kind);
        EXPECT_EQ(element->artwork, link.artwork);
        if (link.kind == ElementKind::Icon) {
            EXPECT_EQ(reinterpret_cast<const IconElement*>(element)->image_count, link.images);
        }
    }
}

}  // namespace
}  // namespace ehsi::test
