// Seeded random flights through the gauge, hostile values included, under the sanitizers: whatever
// the host feeds it, the gauge stays within its buffers and keeps its own values in range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "host/controls.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::Element;

class RandomFlightTest : public GaugeTest {
  protected:
    // Mostly ordinary values, now and then one the host should never send.
    double AnyNumber() {
        // Built once and shared by every call: NaN of both signs, both infinities, both extremes,
        // the smallest subnormal, negative zero, and values just outside the int32 range and at
        // 2^32.
        static const double odd[] = {
            std::numeric_limits<double>::quiet_NaN(),
            -std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            std::numeric_limits<double>::denorm_min(),
            -1.0,
            -0.0,
            2147483648.0,
            -2147483649.0,
            4294967296.0,
            1e300,
        };
        // Only a draw of 0 out of 0 to 9 picks an odd value, so about one call in ten.
        if (std::uniform_int_distribution<int>(0, 9)(rng_) == 0) {
            // The distribution's bounds are inclusive, hence size minus one as the top index.
            return odd[std::uniform_int_distribution<size_t>(0, std::size(odd) - 1)(rng_)];
        }
        // Otherwise a uniform value from -1000 up to 200000, negatives included.
        return std::uniform_real_distribution<double>(-1000.0, 200000.0)(rng_);
    }

    std::string AnyText() {
        // Lengths run from 0 to 40, so the empty string is among them.
        const size_t length = std::uniform_int_distribution<size_t>(0, 40)(rng_);
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            // Bytes run from 1 to 255, so there is never an embedded zero but there are bytes
            // above 127.
            text += static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng_));
        }
        return text;
    }

    void Scramble() {
        for (const CatalogueEntry& entry : Catalogue) {
            // The tick is left alone because the test drives it through SetTick. Any nonzero draw
            // from 0 to 2 also skips the entry, so about a third of the entries change per call.
            if (entry.token == Token::TickCount || std::uniform_int_distribution<int>(0, 2)(rng_)) {
                continue;
            }
            switch (entry.kind) {
                case VariableKind::Numeric:
                    Set(entry.token, AnyNumber());
                    break;
                case VariableKind::Integer:
                case VariableKind::BitSet:
                    // Any 32-bit pattern the generator yields, sign bit included.
                    SetInt(entry.token, static_cast<uint32_t>(rng_()));
                    break;
                case VariableKind::Text:
                    // Text changes are rarer still: one in five of the entries already chosen.
                    if (std::uniform_int_distribution<int>(0, 4)(rng_) == 0) {
                        vars().SetText(entry.token, AnyText());
                    }
                    break;
            }
        }
    }

    void CheckInvariants() {
        for (size_t i = 0; i < host().element_count(); ++i) {
            const ElementHeader* element = host().result(i).element;
            // Only string elements carry a text buffer to check.
            if (element->kind != ElementKind::String) {
                continue;
            }
            const auto* s = reinterpret_cast<const StringElement*>(element);
            // The host's buffer is exactly max_chars + 1 bytes (checked before a byte of it is
            // read, so that a short one fails without a sanitizer): the text ends inside it.
            ASSERT_EQ(host().text_capacity(i), static_cast<size_t>(s->max_chars) + 1)
                << host::ElementNames[i];
            ASSERT_NE(std::memchr(s->text, '\0', static_cast<size_t>(s->max_chars) + 1), nullptr)
                << host::ElementNames[i];
        }
        // The comparisons are false for NaN, so a NaN source or cross value fails these checks
        // too.
        const double source = Value(Element::SourceAnnunciator);
        EXPECT_TRUE(source >= 0 && source <= 6) << source;
        const double cross = Value(Element::FailureCross);
        EXPECT_TRUE(cross == 0 || cross == -1) << cross;
        EXPECT_FALSE(Hidden(Element::BearingPointer1));
        EXPECT_FALSE(Hidden(Element::BearingPointer2));
    }

    // A fixed seed replays the same flight on every run, so a failure can be reproduced.
    std::mt19937 rng_{20261212};
};

TEST_F(RandomFlightTest, HostileValuesTicksAndClicksKeepTheGaugeSound) {
    const host::Control controls[] = {host::Control::Nav, host::Control::Brg, host::Control::Sync,
                                      host::Control::CourseKnob, host::Control::HeadingKnob};
    // No check here reads the service-call log, so it is turned off for the run.
    host().set_call_log(false);
    double tick = 0;
    for (int pass = 0; pass < 3000; ++pass) {
        // Pass 0 is a multiple of seven, so the first pass already sees scrambled values.
        if (pass % 7 == 0) {
            Scramble();
        }
        // Ticks mostly rise, sometimes jump back, stall, or turn strange.
        switch (std::uniform_int_distribution<int>(0, 19)(rng_)) {
            case 0:
                tick -= std::uniform_int_distribution<int>(1, 40)(rng_);
                break;
            case 1:
                tick = AnyNumber();
                break;
            case 2:
                break;
            default:
                // A non-finite tick restarts at 0; adding one to it would leave it non-finite.
                tick = std::isfinite(tick) ? tick + 1 : 0;
                break;
        }
        host().SetTick(tick);
        if (pass % 13 == 0) {
            const auto control =
                controls[std::uniform_int_distribution<size_t>(0, std::size(controls) - 1)(rng_)];
            // The low bit of a fresh draw picks the button.
            host().ClickControl(control,
                                rng_() & 1 ? host::MouseButton::Left : host::MouseButton::Right);
        }
        Pass();
        CheckInvariants();
        // An ASSERT failure returns only from CheckInvariants, so the loop stops here instead of
        // running on.
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace ehsi::test
