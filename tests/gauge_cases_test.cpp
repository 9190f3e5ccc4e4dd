// The gauge cases shared with the Windows test host, run here through the host substitute against
// the native module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cases/gauge_cases.h"
#include "tests/cases/run_case.h"
#include "tests/support/gauge_fixture.h"
#include "tests/support/native_case_host.h"

namespace ehsi::test {
namespace {

static_assert(cases::AxisX == host::AxisX && cases::AxisY == host::AxisY &&
              cases::AxisRotation == host::AxisRotation);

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
