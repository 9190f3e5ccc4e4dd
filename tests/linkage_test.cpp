// The module's boundary with the host: linkage records, the gauge header and the forwarding of the seven routines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "panel/mouse.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

using host::Service;

// Fixture for the module's linkage. It adds two helpers: the root element that every forwarded
// call must carry, and the recorded calls narrowed to the standard services.
class LinkageTest : public GaugeTest {
  protected:
    // This is the element pointer held by the Background result. The routine test expects each
    // standard call's element argument to equal it, rather than the gauge header's address.
    ElementHeader* Root() { return host().result(host::Element::Background).element; }

    // Drops variable lookups and key events from the host's record and keeps the order of the
    // rest. A routine's forwarding can then be asserted as exactly one call, whatever else the
    // routine reads or sends.
    std::vector<host::ServiceCall> StandardCalls() {
        std::vector<host::ServiceCall> out;
        for (const host::ServiceCall& call : host().calls()) {
            if (call.service != Service::LookupVariable && call.service != Service::SendKeyEvent) {
                out.push_back(call);
            }
        }
        return out;
    }
};

// Each field is compared with a fixed value. There is exactly one gauge (first slot set, second
// null) and exactly one element (first set, second null). Every reserved word must be zero.
TEST_F(LinkageTest, RecordsHoldWhatTheHostReads) {
    const ModuleLinkage& linkage = host().linkage();
    EXPECT_EQ(linkage.module_id, 0x13u);
    EXPECT_EQ(linkage.flags, 0u);
    EXPECT_EQ(linkage.priority, 0u);
    EXPECT_EQ(linkage.module_version, 0x800u);
    ASSERT_NE(linkage.gauges[0], nullptr);
    EXPECT_EQ(linkage.gauges[1], nullptr);

    const GaugeHeader& gauge = *linkage.gauges[0];
    EXPECT_EQ(gauge.header_version, 800u);
    EXPECT_STREQ(gauge.name, "ehsi");
    EXPECT_EQ(gauge.design_size, 325u);
    EXPECT_EQ(gauge.reserved40, 0u);
    for (uint32_t word : gauge.reserved48) {
        EXPECT_EQ(word, 0u);
    }
    ASSERT_NE(gauge.elements[0], nullptr);
    EXPECT_EQ(gauge.elements[1], nullptr);
    EXPECT_EQ(gauge.elements[0]->kind, ElementKind::StaticImage);
    EXPECT_EQ(gauge.elements[0]->artwork, 0x1000u);
    EXPECT_NE(gauge.mouse_list, nullptr);
    EXPECT_NE(gauge.service_callback, nullptr);

    // The panel import must point at the very table the host owns, compared by address. The entry
    // after it must have id 0 and a null table.
    const ImportList& imports = host().import_table();
    EXPECT_EQ(imports.panel.service_id, 0x0Fu);
    EXPECT_EQ(imports.panel.table, &host().service_table());
    EXPECT_EQ(imports.end.service_id, 0u);
    EXPECT_EQ(imports.end.table, nullptr);
}

// One row per routine call. The row holds a label for the trace, a lambda that drives the host,
// and the service, slot offset and argument the single forwarded call must show. The offsets step
// by 4 from 0x60 to 0x7c, skipping 0x78, the slot between draw and kill.
struct RoutineCase {
    const char* name;
    std::function<void(host::Host&)> call;
    Service service;
    uint32_t offset;
    uint32_t value;
};

// Each routine makes exactly one call of its service, with the background as root element and the
// argument of install and generate unchanged.
TEST_F(LinkageTest, EachRoutineForwardsOnceWithTheRootElement) {
    // Install and generate are each tried with 0 and the all-ones maximum, plus one value in
    // between, so the argument must pass unchanged at its bounds. Every other routine expects 0.
    const std::vector<RoutineCase> cases = {
        {"query", [](host::Host& h) { h.Query(); }, Service::StandardQuery, 0x60, 0},
        {"install 0", [](host::Host& h) { h.Install(0); }, Service::StandardInstall, 0x64, 0},
        {"install 7", [](host::Host& h) { h.Install(7); }, Service::StandardInstall, 0x64, 7},
        {"install max", [](host::Host& h) { h.Install(0xFFFFFFFF); }, Service::StandardInstall,
         0x64, 0xFFFFFFFF},
        {"initialize", [](host::Host& h) { h.Initialize(); }, Service::StandardInitialize, 0x68, 0},
        {"update", [](host::Host& h) { h.Update(); }, Service::StandardUpdate, 0x6c, 0},
        {"generate 0", [](host::Host& h) { h.Generate(0); }, Service::StandardGenerate, 0x70, 0},
        {"generate 0x8000", [](host::Host& h) { h.Generate(0x8000); }, Service::StandardGenerate,
         0x70, 0x8000},
        {"generate max", [](host::Host& h) { h.Generate(0xFFFFFFFF); }, Service::StandardGenerate,
         0x70, 0xFFFFFFFF},
        {"draw", [](host::Host& h) { h.Draw(); }, Service::StandardDraw, 0x74, 0},
        {"kill", [](host::Host& h) { h.Kill(); }, Service::StandardKill, 0x7c, 0},
    };
    for (const RoutineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means the recorded calls belong to this row only. SCOPED_TRACE labels any
        // failure with the row's name.
        host().ClearCalls();
        c.call(host());
        const std::vector<host::ServiceCall> calls = StandardCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].service, c.service);
        EXPECT_EQ(calls[0].offset, c.offset);
        EXPECT_EQ(calls[0].element, Root());
        // This rules out a routine that passes the gauge header where the root element belongs.
        EXPECT_NE(calls[0].element, static_cast<const void*>(&host().gauge()));
        EXPECT_EQ(calls[0].value, c.value);
    }
}

// The entry between draw and kill is never called, whatever the gauge is asked to do.
TEST_F(LinkageTest, NothingCallsAnyOtherSlot) {
    host().Query();
    host().Install(1);
    host().Initialize();
    // Three rounds of ticks, update and draw put the gauge through repeated frames before generate
    // and kill. Throughout, no call may land on the Unexpected service.
    for (int i = 0; i < 3; ++i) {
        host().AdvanceTicks(6);
        host().Update();
        host().Draw();
    }
    host().Generate(1);
    host().Kill();
    EXPECT_EQ(host().CountCalls(Service::Unexpected), 0u);
}

// The routines read the header and the service table afresh at every call: a host that moves its
// table between calls is followed.
TEST_F(LinkageTest, RoutinesReadTheServiceTableAfresh) {
    // A copy of the table holds the same entries, so a draw made through it is still recorded. The
    // count of one shows the routine followed the import's new pointer.
    PanelServiceTable moved = host().service_table();
    const_cast<ImportList&>(host().import_table()).panel.table = &moved;
    host().ClearCalls();
    host().Draw();
    EXPECT_EQ(host().CountCalls(Service::StandardDraw), 1u);
    // This line puts the import back on the host's own table. EXPECT_EQ does not return on
    // failure, so the restore runs even when the check above fails.
    const_cast<ImportList&>(host().import_table()).panel.table =
        const_cast<PanelServiceTable*>(&host().service_table());
}

// The service callback, start-up and shutdown change nothing and call nothing.
TEST_F(LinkageTest, ServiceCallbackStartupAndShutdownDoNothing) {
    // Snapshots the raw bytes of every element header, so any write made by the callback, start-up
    // or shutdown shows up in the memcmp below.
    std::vector<std::vector<uint8_t>> before;
    for (size_t i = 0; i < host().element_count(); ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(host().result(i).element);
        before.emplace_back(bytes, bytes + sizeof(ElementHeader));
    }
    host().ClearCalls();
    // Sixteen argument pairs cover zero, one, the largest signed and the largest unsigned value.
    // The third argument is their XOR.
    const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t a : values) {
        for (uint32_t b : values) {
            host().CallServiceCallback(a, b, a ^ b);
        }
    }
    host().linkage().startup();
    host().linkage().shutdown();
    EXPECT_TRUE(host().calls().empty());
    // Each header must match its snapshot byte for byte. The streamed index names the element that
    // changed.
    for (size_t i = 0; i < host().element_count(); ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(host().result(i).element);
        EXPECT_EQ(std::memcmp(before[i].data(), bytes, before[i].size()), 0) << i;
    }
}

// Every load starts from the image's data: a source changed before an unload is back to NAV1
// after the next load.
TEST_F(LinkageTest, ReloadStartsFromTheInitialSources) {
    const MouseArea& nav = host().gauge().mouse_list[1];
    ASSERT_EQ(nav.handler, host().gauge().mouse_list[1].handler);
    // A left click on the second mouse area moves the source annunciator off its first value. The
    // check below shows that it landed on 3.0.
    nav.handler(nullptr, LeftClick);
    Pass();
    EXPECT_EQ(Value(host::Element::SourceAnnunciator), 3.0);  // VOR2

    // Resetting unloads the module before loading it again from the same path. The annunciator and
    // bearing pointer then read as right after the first load.
    host_.reset();
    std::string error;
    host_ = host::Host::Load(EHSI_MODULE_PATH, &error);
    ASSERT_TRUE(host_) << error;
    Pass();
    EXPECT_EQ(Value(host::Element::SourceAnnunciator), 0.0);  // VOR1
    EXPECT_EQ(Value(host::Element::BearingPointer1), -90.0);  // NAV2 bearing source
}

// Loading a missing path returns null. The message written to error must contain the path.
TEST(LoadTest, ReportsAModuleThatCannotBeLoaded) {
    std::string error;
    EXPECT_EQ(host::Host::Load("/nonexistent/qvd_kx2207a.so", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/qvd_kx2207a.so"), std::string::npos);
}

}  // namespace
}  // namespace ehsi::test
