// The host core on a small module made for it: the service table's routines and traps, the update
// pass's order, the string buffers, and what attach refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostcore/core.h"

namespace ehsi::test {
namespace {

// What the receiver and the fixture's callbacks were asked to do, in order.
std::vector<std::string> g_log;

void Log(const char* format, unsigned a, unsigned b = 0) {
    char line[64];
    std::snprintf(line, sizeof line, format, a, b);
    g_log.push_back(line);
}

class LoggingReceiver : public hostcore::Receiver {
  public:
    void OnStandardService(ServiceOffset offset, ElementHeader*, uint32_t value) override {
        Log("service 0x%x %u", static_cast<unsigned>(offset), value);
    }
    void OnSendKeyEvent(uint32_t id, uint32_t value) override { Log("key 0x%x %u", id, value); }
    void OnLookupVariable(HostVariable* record) override {
        Log("lookup %u", static_cast<unsigned>(record->token));
    }
    void OnUnexpected(uint32_t offset) override { Log("trap 0x%x", offset); }
    void FillVariable(HostVariable& record) override {
        Log("fill %u", static_cast<unsigned>(record.token));
        record.value.number = static_cast<double>(record.token);
    }
    double CallValue(ValueCallback callback, ElementHeader* element, size_t index,
                     size_t axis) override {
        Log("call %u axis %u", static_cast<unsigned>(index), static_cast<unsigned>(axis));
        return callback(element);
    }
};

// The needle returns the value its record was filled with; the string writes its whole width and
// hides itself; the sprite answers on two of its three axes.
double EHSI_HOSTCALL NeedleValue(ElementHeader* element) {
    return AsNeedle(element).source.value.number;
}
double EHSI_HOSTCALL StringValue(ElementHeader* element) {
    StringElement& s = AsString(element);
    std::memcpy(s.text, "HDG", 4);
    element->flags |= HiddenBit;
    return 0.0;
}
double EHSI_HOSTCALL SpriteX(ElementHeader*) {
    return 1.5;
}
double EHSI_HOSTCALL SpriteRotation(ElementHeader*) {
    return -2.5;
}

struct FixtureModule {
    NeedleElement needle{.header = {.kind = ElementKind::Needle},
                         .source = {.token = Token::Heading},
                         .callback = NeedleValue};
    StringElement text{.header = {.kind = ElementKind::String},
                       .first = {.token = Token::Nav1Ident},
                       .third = {.token = Token::HeadingBug},
                       .max_chars = 3,
                       .callback = StringValue};
    SpriteElement sprite{.header = {.kind = ElementKind::Sprite},
                         .x_callback = SpriteX,
                         .rotation_callback = SpriteRotation};
    ElementHeader* after_needle[2] = {&text.header, nullptr};
    ElementHeader* after_text[2] = {&sprite.header, nullptr};
    ElementHeader* root[2] = {&needle.header, nullptr};
    GaugeHeader gauge{.elements = root};
    ImportList imports{.panel = {.service_id = PanelServicesId}};
    ModuleLinkage linkage{.gauges = {&gauge, nullptr}};

    FixtureModule() {
        needle.header.next = after_needle;
        text.header.next = after_text;
    }
    FixtureModule(const FixtureModule&) = delete;
    FixtureModule& operator=(const FixtureModule&) = delete;

    template <typename Service>
    Service At(ServiceOffset offset) {
        return reinterpret_cast<Service>(imports.panel.table->entry[ServiceSlot(offset)]);
    }
};

class HostCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        std::string error;
        ASSERT_TRUE(core_.Attach(&module_.linkage, &module_.imports, &error)) << error;
    }

    FixtureModule module_;
    LoggingReceiver receiver_;
    hostcore::Core core_{receiver_};
};

// Every offset the module may call reaches the receiver with what it passed; every other slot
// reports its own offset.
TEST_F(HostCoreTest, EachServiceReachesTheReceiverAndEveryOtherSlotTraps) {
    ASSERT_EQ(module_.imports.panel.table, &core_.table());
    HostVariable record{.token = Token::Heading};
    std::vector<std::string> expected;
    for (uint32_t slot = 0; slot < PanelServiceSlots; ++slot) {
        const auto offset = static_cast<ServiceOffset>(slot * 4);
        char line[64];
        switch (offset) {
            case ServiceOffset::StandardQuery:
            case ServiceOffset::StandardInitialize:
            case ServiceOffset::StandardDraw:
            case ServiceOffset::StandardKill:
                module_.At<StandardService>(offset)(module_.root[0]);
                std::snprintf(line, sizeof line, "service 0x%x 0", slot * 4);
                break;
            case ServiceOffset::StandardInstall:
            case ServiceOffset::StandardGenerate:
                module_.At<StandardServiceWithArg>(offset)(module_.root[0], slot);
                std::snprintf(line, sizeof line, "service 0x%x %u", slot * 4, slot);
                break;
            case ServiceOffset::SendKeyEvent:
                module_.At<SendKeyEventService>(offset)(0x101FA, 7);
                std::snprintf(line, sizeof line, "key 0x101fa 7");
                break;
            case ServiceOffset::LookupVariable:
                module_.At<LookupVariableService>(offset)(&record);
                std::snprintf(line, sizeof line, "lookup 81");
                break;
            case ServiceOffset::StandardUpdate:
                continue;  // the pass has a test of its own
            default:
                module_.At<void(EHSI_HOSTCALL*)()>(offset)();
                std::snprintf(line, sizeof line, "trap 0x%x", slot * 4);
                break;
        }
        expected.push_back(line);
    }
    EXPECT_EQ(g_log, expected);
}

// The update service runs one pass in chain order: an element's own records are filled, then its
// callbacks are called, before the next element is touched.
TEST_F(HostCoreTest, UpdatePassFillsEachElementsRecordsThenCallsItsCallbacks) {
    module_.At<StandardService>(ServiceOffset::StandardUpdate)(module_.root[0]);
    const std::vector<std::string> expected = {
        "service 0x6c 0", "fill 81",       "call 0 axis 0", "fill 47",
        "fill 107",       "call 1 axis 0", "call 2 axis 0", "call 2 axis 2",
    };
    EXPECT_EQ(g_log, expected);

    ASSERT_EQ(core_.element_count(), 3u);
    const hostcore::ElementResult& needle = core_.result(0);
    EXPECT_EQ(needle.value[0], 81.0);
    EXPECT_TRUE(needle.has_value[0]);
    EXPECT_FALSE(needle.has_value[1]);
    EXPECT_FALSE(needle.hidden);
    EXPECT_TRUE(core_.result(1).hidden);
    EXPECT_EQ(core_.Text(1), "HDG");
    EXPECT_EQ(core_.Text(0), "");
    const hostcore::ElementResult& sprite = core_.result(2);
    EXPECT_EQ(sprite.value[0], 1.5);
    EXPECT_EQ(sprite.value[2], -2.5);
    EXPECT_EQ(sprite.has_value, (std::array<bool, 3>{true, false, true}));

    module_.At<StandardService>(ServiceOffset::StandardUpdate)(module_.root[0]);
    EXPECT_EQ(sprite.evaluations, 2u);
}

// A string element's buffer holds its max_chars and the terminator: a callback that writes the
// whole width leaves the terminator at byte max_chars and its text whole. The size is checked
// before the callback writes and any byte is read, so a short buffer fails here with or without
// a sanitizer.
TEST_F(HostCoreTest, AStringsBufferHoldsItsWholeWidthAndTheTerminator) {
    const size_t width = static_cast<size_t>(module_.text.max_chars);
    ASSERT_EQ(core_.TextCapacity(1), width + 1);  // before the callback writes into it
    module_.At<StandardService>(ServiceOffset::StandardUpdate)(module_.root[0]);
    EXPECT_EQ(module_.text.text[width], '\0');
    EXPECT_EQ(core_.Text(1), "HDG");
    EXPECT_EQ(core_.TextCapacity(0), 0u);
}

// Records whose values the host keeps current: the pass copies each from its token's source, and
// a record whose token the module changed between passes reads the new token's value.
TEST_F(HostCoreTest, ARecordWhoseTokenChangesReadsTheNewTokensValue) {
    class SourceReceiver : public LoggingReceiver {
      public:
        const HostValue* VariableSource(Token token) override {
            HostValue& value = values_[static_cast<size_t>(token) % values_.size()];
            value.number = static_cast<double>(token) + 0.5;
            return &value;
        }

      private:
        std::array<HostValue, 512> values_{};
    };
    core_.Detach();
    SourceReceiver receiver;
    FixtureModule module;
    hostcore::Core core(receiver);
    std::string error;
    ASSERT_TRUE(core.Attach(&module.linkage, &module.imports, &error)) << error;
    module.At<StandardService>(ServiceOffset::StandardUpdate)(module.root[0]);
    EXPECT_EQ(core.result(0).value[0], static_cast<double>(Token::Heading) + 0.5);

    module.needle.source.token = Token::HeadingBug;  // as a callback may retarget its record
    module.At<StandardService>(ServiceOffset::StandardUpdate)(module.root[0]);
    EXPECT_EQ(core.result(0).value[0], static_cast<double>(Token::HeadingBug) + 0.5);
}

// Attach hands out the buffers and detach takes them and the table back, freeing the way for the
// next core; one core at a time.
TEST_F(HostCoreTest, OneCoreAtATimeAndDetachTakesEverythingBack) {
    EXPECT_NE(module_.text.text, nullptr);
    EXPECT_TRUE(hostcore::Core::Busy());
    FixtureModule other;
    LoggingReceiver other_receiver;
    hostcore::Core second(other_receiver);
    std::string error;
    EXPECT_FALSE(second.Attach(&other.linkage, &other.imports, &error));
    EXPECT_EQ(error, "another host already holds a module");
    EXPECT_EQ(other.imports.panel.table, nullptr);

    core_.Detach();
    EXPECT_EQ(module_.text.text, nullptr);
    EXPECT_EQ(module_.imports.panel.table, nullptr);
    EXPECT_FALSE(hostcore::Core::Busy());
    EXPECT_TRUE(second.Attach(&other.linkage, &other.imports, &error)) << error;
}

// Records the core cannot trust are refused with a reason, and leave no core holding them.
TEST_F(HostCoreTest, AttachRefusesRecordsWithoutAUsableGauge) {
    core_.Detach();
    FixtureModule looped;
    ElementHeader* self[2] = {&looped.sprite.header, nullptr};
    looped.sprite.header.next = self;  // needle, text, then the sprite for ever
    FixtureModule empty;
    empty.root[0] = nullptr;
    // A chain of one element more than the most a gauge may have, after the fixture's three.
    FixtureModule long_chain;
    std::array<SpriteElement, hostcore::MaxElements + 1 - 3> extra{};
    std::array<std::array<ElementHeader*, 2>, extra.size()> links{};
    long_chain.sprite.header.next = links[0].data();
    for (size_t i = 0; i < extra.size(); ++i) {
        links[i][0] = &extra[i].header;
        extra[i].header.kind = ElementKind::Sprite;
        if (i + 1 < extra.size()) {
            extra[i].header.next = links[i + 1].data();
        }
    }
    struct Refusal {
        FixtureModule* module;
        bool exports;
        const char* reason;
    };
    const Refusal refusals[] = {
        {&looped, true, "the element chain does not end within 64 elements"},
        {&long_chain, true, "the element chain does not end within 64 elements"},
        {&empty, true, "the module lists no gauge with elements"},
        {&looped, false, "the module exports no Linkage or no ImportTable"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.reason);
        hostcore::Core core(receiver_);
        std::string error;
        EXPECT_FALSE(
            core.Attach(r.exports ? &r.module->linkage : nullptr, &r.module->imports, &error));
        EXPECT_EQ(error, r.reason);
        EXPECT_FALSE(hostcore::Core::Busy());
        EXPECT_EQ(r.module->imports.panel.table, nullptr);
        EXPECT_EQ(r.module->text.text, nullptr);
    }

    // One element fewer is a chain of exactly the most, which attaches.
    extra[extra.size() - 2].header.next = nullptr;
    hostcore::Core core(receiver_);
    std::string error;
    ASSERT_TRUE(core.Attach(&long_chain.linkage, &long_chain.imports, &error)) << error;
    EXPECT_EQ(core.element_count(), hostcore::MaxElements);
}

}  // namespace
}  // namespace ehsi::test
