// The module allocates nothing once loaded: every call into its code (update passes with and without
// rebuilds, clicks on every control, every source) is watched, and the heap allocations made while
// its code runs are counted. The host's own side of a pass allocates nothing either.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/controls.h"
#include "tests/support/allocations/counter.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

namespace allocations = test::allocations;

// Counts allocations only while the module's own code runs: on when the host calls in, off when
// the module calls a host service, on again when the service returns.
class ModuleWatch final : public hostcore::ModuleWatch {
  public:
    void Entered() override {
        ++entries_;
        allocations::Count(true);
    }
    void Left() override { allocations::Count(false); }
    size_t entries() const { return entries_; }

  private:
    size_t entries_ = 0;
};

class AllocationTest : public GaugeTest {
  protected:
    void SetUp() override {
        GaugeTest::SetUp();
        host().set_call_log(false);
        Flight();
        host().SetTick(1000);
        Pass();  // the first rebuild of every readout happens outside the count, like loading
    }

    void Flight() {
        Set(Token::Heading, 47.0);
        Set(Token::HeadingBug, 60.0);
        Set(Token::Nav1Course, 52.0);
        SetInt(Token::Nav1Code, 0xC0);
        Set(Token::Nav1Signal, 1.0);
        SetText(Token::Nav1Ident, "IKVA");
        Set(Token::Nav1GlideFlag, 1.0);
        Set(Token::Nav1DmeDistance, 7.4);
        Set(Token::Nav2Signal, 1.0);
        SetText(Token::Nav2Ident, "SPR");
        Set(Token::Nav2DmeDistance, 21.7);
        Set(Token::AdfSignal, 1.0);
        SetText(Token::GpsWaypointIdent, "KEMBO");
        Set(Token::GpsWaypointDistance, 25000.0);
        Set(Token::GpsGroundSpeed, 61.7);
    }

    // Passes far enough apart that every readout rebuilds in each.
    void RebuildingPasses(int count) {
        for (int i = 0; i < count; ++i) {
            host().AdvanceTicks(6);
            Pass();
        }
    }

    size_t CountedWhile(auto&& work) {
        host().set_module_watch(&watch_);
        const size_t before = allocations::Counted();
        work();
        const size_t counted = allocations::Counted() - before;
        host().set_module_watch(nullptr);
        allocations::Count(false);
        return counted;
    }

    ModuleWatch watch_;
};

TEST_F(AllocationTest, TheCounterSeesAnAllocationMadeWhileCounting) {
    const size_t before = allocations::Counted();
    allocations::Count(true);
    std::string* text = new std::string(100, 'x');
    allocations::Count(false);
    delete text;
    EXPECT_GT(allocations::Counted(), before);
}

TEST_F(AllocationTest, NoPassMakesTheModuleAllocate) {
    const size_t counted = CountedWhile([&] {
        for (int i = 0; i < 20; ++i) {
            Pass();  // within one tick: nothing due
        }
        host().AdvanceTicks(1);
        Pass();
        RebuildingPasses(20);
    });
    EXPECT_EQ(counted, 0u);
    EXPECT_GT(watch_.entries(), 20u * 24u) << "the watch did not see the module's callbacks";
}

// Every source of the deviation display and bearing pointer 1, and the texts at their edges: no
// station, no distance, distances that take the long forms, a long identifier, a speed past 999.
TEST_F(AllocationTest, NoRebuildMakesTheModuleAllocateWhateverItShows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t counted = CountedWhile([&] {
        for (int nav = 0; nav < 3; ++nav) {
            for (int brg = 0; brg < 2; ++brg) {
                RebuildingPasses(2);
                PressBrg();
            }
            PressNav();
        }
        Set(Token::Nav1DmeDistance, -1.0);
        Set(Token::Nav2DmeDistance, 1e300);
        Set(Token::GpsWaypointDistance, nan);
        Set(Token::GpsGroundSpeed, 1e6);
        SetText(Token::Nav1Ident, std::string(300, 'W'));
        RebuildingPasses(2);
        Set(Token::Nav1Signal, 0.0);
        Set(Token::Nav2Signal, 0.0);
        Set(Token::AdfSignal, 0.0);
        for (int nav = 0; nav < 3; ++nav) {
            RebuildingPasses(1);
            PressNav();
        }
    });
    EXPECT_EQ(counted, 0u);
}

TEST_F(AllocationTest, NoClickMakesTheModuleAllocate) {
    const size_t counted = CountedWhile([&] {
        for (size_t c = 0; c < host::ControlCount; ++c) {
            for (const host::MouseButton button :
                 {host::MouseButton::Left, host::MouseButton::Right}) {
                host().ClickControl(static_cast<host::Control>(c), button);
                Pass();
            }
        }
    });
    EXPECT_EQ(counted, 0u);
    EXPECT_GT(host().key_events().size(), 0u) << "no click reached a handler";
}

// With its call log off, the host's side of a pass (filling records, walking the chain, looking
// variables up) allocates nothing either.
TEST_F(AllocationTest, AWholePassAllocatesNothingWithTheCallLogOff) {
    host().AdvanceTicks(6);
    Pass();
    const size_t before = allocations::Counted();
    allocations::Count(true);
    for (int i = 0; i < 10; ++i) {
        host().AdvanceTicks(6);
        Pass();
    }
    allocations::Count(false);
    EXPECT_EQ(allocations::Counted() - before, 0u);
}

}  // namespace
}  // namespace ehsi::test
