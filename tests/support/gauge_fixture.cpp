// Loads and unloads the module around each behaviour test.
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {

void GaugeTest::SetUp() {
    std::string error;
    host_ = host::Host::Load(EHSI_MODULE_PATH, &error);
    ASSERT_TRUE(host_) << error;
}

void GaugeTest::TearDown() {
    host_.reset();
}

}  // namespace ehsi::test
