// The host substitute's variable store: typed values by token and by catalogue name, and the
// conversion rules that turn what files and requests give into values of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "host/variable_store.h"
#include "tests/support/gauge_fixture.h"
#include "tests/support/live_heap.h"

namespace ehsi::host {
namespace {

TEST(VariableStoreTest, ValuesNeverSetReadAsZero) {
    VariableStore store;
    HostVariable number{.token = Token::Heading};
    HostVariable bits{.token = Token::Nav1Code};
    HostVariable text{.token = Token::Nav1Ident};
    number.value.number = 5.0;
    bits.value.integer = 7;
    text.value.text = "stale";
    store.Fill(number);
    store.Fill(bits);
    store.Fill(text);
    EXPECT_EQ(number.value.number, 0.0);
    EXPECT_EQ(bits.value.integer, 0u);
    EXPECT_EQ(text.value.text, nullptr);
}

TEST(VariableStoreTest, FillsEachKindAsTheHostWritesIt) {
    VariableStore store;
    store.SetNumber(Token::Heading, 271.25);
    store.SetInteger(Token::Nav1Code, 0xC0);
    store.SetText(Token::Nav1Ident, "IKVA");
    HostVariable number{.token = Token::Heading};
    HostVariable bits{.token = Token::Nav1Code};
    HostVariable text{.token = Token::Nav1Ident};
    store.Fill(number);
    store.Fill(bits);
    store.Fill(text);
    EXPECT_EQ(number.value.number, 271.25);
    EXPECT_EQ(bits.value.integer, 0xC0u);
    EXPECT_EQ(std::memcmp(bits.value.bytes + 4, "\0\0\0\0", 4), 0) << "upper bytes zero";
    EXPECT_STREQ(text.value.text, "IKVA");

    // A token outside the catalogue holds a number, and is filled as one.
    const Token stray = static_cast<Token>(0x7FFF);
    store.SetNumber(stray, 12.75);
    HostVariable unknown{.token = stray};
    store.Fill(unknown);
    EXPECT_EQ(unknown.value.number, 12.75);

    // A record filled earlier keeps a readable string after the text changes.
    store.SetText(Token::Nav1Ident, "OTHER");
    EXPECT_STREQ(text.value.text, "IKVA");
    store.Fill(text);
    EXPECT_STREQ(text.value.text, "OTHER");
}

TEST(VariableStoreTest, SetsByCatalogueNameAndRejectsBadInput) {
    VariableStore store;
    std::string error;
    EXPECT_TRUE(store.SetByName("Heading", "359.5", &error)) << error;
    EXPECT_TRUE(store.SetByName("Nav1Code", "0xC0", &error)) << error;
    EXPECT_TRUE(store.SetByName("Nav1ToFrom", "2", &error)) << error;
    EXPECT_TRUE(store.SetByName("GpsWaypointIdent", "KSEA", &error)) << error;
    EXPECT_EQ(store.Number(Token::Heading), 359.5);
    EXPECT_EQ(store.Integer(Token::Nav1Code), 0xC0u);
    EXPECT_EQ(store.Integer(Token::Nav1ToFrom), 2u);
    EXPECT_STREQ(store.Text(Token::GpsWaypointIdent), "KSEA");

    struct Bad {
        const char* name;
        const char* value;
        const char* says;
    } bad[] = {
        {"Headin", "1", "unknown variable 'Headin'"},
        {"Heading", "north", "not a number"},
        {"Heading", "", "not a number"},
        {"Nav1Code", "-1", "not a 32-bit unsigned number"},
        {"Nav1Code", "0x100000000", "not a 32-bit unsigned number"},
        {"Nav1ToFrom", "1.5", "not a 32-bit unsigned number"},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(store.SetByName(b.name, b.value, &error)) << b.name << "=" << b.value;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
    }
    EXPECT_EQ(store.Number(Token::Heading), 359.5) << "a rejected value changes nothing";
}

// The one set of conversion rules that files and requests go through, by kind.
// A text of the longest length a text variable takes, and one byte more.
const std::string& LongTextForTest() {
    static const std::string text(LongestText, 'W');
    return text;
}
const std::string& TooLongTextForTest() {
    static const std::string text(LongestText + 1, 'W');
    return text;
}

TEST(TypedValueTest, ConvertsWhatEachKindTakesAndRefusesTheRest) {
    using namespace std::string_view_literals;
    struct Good {
        const char* name;
        Scalar in;
        TypedValue out;
    } good[] = {
        {"Heading", int64_t{90}, 90.0},
        {"Heading", -12.25, -12.25},
        {"Heading", "359.5"sv, 359.5},
        {"Nav1Code", int64_t{0xC0}, uint32_t{0xC0}},
        {"Nav1Code", "0xc0"sv, uint32_t{0xC0}},
        {"Nav1Code", "0X80"sv, uint32_t{0x80}},
        {"Nav1Code", "4294967295"sv, uint32_t{UINT32_MAX}},
        {"Nav1ToFrom", 2.0, uint32_t{2}},
        {"Nav1Code", 4294967295.0, uint32_t{UINT32_MAX}},  // the largest, as a JSON client sends it
        {"Nav1ToFrom", "010"sv, uint32_t{10}},             // decimal, not octal
        {"Nav1Ident", "IKVA"sv, std::string("IKVA")},
        {"Nav1Ident", ""sv, std::string()},
        {"Nav1Ident", "\xC3\x84\xC3\x96\xC3\x9C\xE2\x9C\x88"sv,
         std::string("\xC3\x84\xC3\x96\xC3\x9C\xE2\x9C\x88")},
        {"Nav1Ident", std::string_view(LongTextForTest()), LongTextForTest()},
        // Values no simulator sends are taken on purpose: a person injects them to see the gauge
        // cope.
        {"Heading", std::numeric_limits<double>::infinity(),
         std::numeric_limits<double>::infinity()},
        {"Heading", "-inf"sv, -std::numeric_limits<double>::infinity()},
        {"Heading", "1e999"sv, std::numeric_limits<double>::infinity()},
    };
    for (const Good& g : good) {
        TypedValue out;
        std::string error;
        EXPECT_TRUE(ToTypedValue(*FindByName(g.name), g.in, &out, &error))
            << g.name << ": " << error;
        EXPECT_EQ(out, g.out) << g.name << " = " << ValueText(g.out);
    }

    // NaN, from a number or a text, is kept as NaN (it equals nothing, so it has its own check).
    for (const Scalar& in : {Scalar(std::numeric_limits<double>::quiet_NaN()), Scalar("nan"sv)}) {
        TypedValue out;
        std::string error;
        ASSERT_TRUE(ToTypedValue(*FindByName("Heading"), in, &out, &error)) << error;
        EXPECT_TRUE(std::isnan(std::get<double>(out)));
    }

    struct Bad {
        const char* name;
        Scalar in;
        const char* says;
    } bad[] = {
        {"Heading", std::monostate{}, "a value for Heading must be a number or a text"},
        {"Heading", "12 knots"sv, "'12 knots' is not a number for Heading"},
        {"Nav1Code", int64_t{-1}, "'-1' is not a 32-bit unsigned number for Nav1Code"},
        {"Nav1Code", int64_t{4294967296}, "32-bit unsigned"},
        {"Nav1Code", 1.5, "'1.5' is not a 32-bit unsigned"},
        {"Nav1Code", 4294967296.0, "32-bit unsigned"},
        {"Nav1Code", "0x"sv, "32-bit unsigned"},
        {"Nav1Code", "+5"sv, "32-bit unsigned"},
        {"Nav1Code", " 5"sv, "32-bit unsigned"},
        {"Nav1Code", "C0"sv, "32-bit unsigned"},
        {"Nav1Code", std::monostate{}, "must be a number or a text"},
        {"Nav1Ident", int64_t{5}, "Nav1Ident takes a text in quotes"},
        {"Nav1Ident", 5.0, "takes a text"},
        {"Nav1Ident", std::string_view(TooLongTextForTest()), "at most 1024 bytes"},
        {"Nav1Ident", "AB\0C"sv, "no zero byte"},
    };
    for (const Bad& b : bad) {
        TypedValue out = 7.0;
        std::string error;
        EXPECT_FALSE(ToTypedValue(*FindByName(b.name), b.in, &out, &error)) << b.name;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.name << ": " << error;
        EXPECT_EQ(out, TypedValue(7.0)) << b.name << ": a refused value leaves the output alone";
    }
}

TEST(VariableStoreTest, SetsTypedValuesByToken) {
    VariableStore store;
    store.Set(Token::Heading, 42.5);
    store.Set(Token::Nav2Code, uint32_t{0x40});
    store.Set(Token::Nav2Ident, std::string("SPR"));
    EXPECT_EQ(store.Number(Token::Heading), 42.5);
    EXPECT_EQ(store.Integer(Token::Nav2Code), 0x40u);
    EXPECT_STREQ(store.Text(Token::Nav2Ident), "SPR");
}

// A text stays readable through every record that was filled with it until that record is filled
// again; the texts no record holds any more are freed, so a text set over and over keeps no pile.
// Under AddressSanitizer a text freed too soon fails the reads below.
TEST(VariableStoreTest, ReplacedTextsLiveWhileARecordHoldsThemAndNoLonger) {
    VariableStore store;
    HostVariable refreshed{.token = Token::Nav1Ident};  // filled again after every change
    HostVariable stale{.token = Token::Nav1Ident};      // filled once, then left
    HostVariable stack_reuse{.token = Token::Nav1Ident};
    store.SetText(Token::Nav1Ident, "FIRST");
    store.Fill(refreshed);
    store.Fill(stale);
    store.Fill(stack_reuse);
    stack_reuse.token = Token::Heading;  // the same address, now a number
    store.Fill(stack_reuse);

    const size_t before = test::LiveHeapBytes();
    for (int i = 0; i < 200'000; ++i) {
        const std::string text = "WAYPOINT " + std::to_string(i) + std::string(40, '.');
        store.SetText(Token::Nav1Ident, text);
        store.SetText(Token::Nav1Ident, text + " again");  // set twice between fills
        store.Fill(refreshed);
        ASSERT_EQ(refreshed.value.text, text + " again");
    }
    const size_t after = test::LiveHeapBytes();
    EXPECT_LT(after, before + 64 * 1024) << "grew from " << before << " to " << after << " bytes";
    EXPECT_STREQ(stale.value.text, "FIRST") << "the record filled once still reads its text";

    store.Fill(stale);
    EXPECT_STREQ(stale.value.text, store.Text(Token::Nav1Ident));
    EXPECT_STREQ(refreshed.value.text, store.Text(Token::Nav1Ident));
    store.SetText(Token::Nav1Ident, "LAST");
    EXPECT_STREQ(stale.value.text, "WAYPOINT 199999........................................ again");
}

// The same through the module: passes fill its records and copy the texts into its readouts.
using VariableStoreThroughModule = test::GaugeTest;

TEST_F(VariableStoreThroughModule, TextsSetBetweenPassesKeepNoPile) {
    host().set_call_log(false);  // the log of service calls grows with every pass
    SetText(Token::Nav1Ident, "FIRST");
    Set(Token::Nav1Signal, 1.0);
    Pass();
    const size_t before = test::LiveHeapBytes();
    for (int i = 0; i < 20'000; ++i) {
        SetText(Token::Nav1Ident, "N" + std::to_string(i % 10'000));
        SetText(Token::GpsWaypointIdent, std::string(i % 40, 'W'));
        host().SetTick(6.0 * i);
        Pass();
    }
    const size_t after = test::LiveHeapBytes();
    EXPECT_LT(after, before + 64 * 1024) << "grew from " << before << " to " << after << " bytes";
    EXPECT_EQ(host().text(Element::CdiIdentReadout).substr(0, 6), "N9999 ");
}

TEST(CatalogueTest, EveryTokenAppearsOnceWithAName) {
    for (size_t i = 0; i < CatalogueCount; ++i) {
        EXPECT_EQ(FindCatalogueEntry(Catalogue[i].token), &Catalogue[i]);
        EXPECT_EQ(FindByName(Catalogue[i].name), &Catalogue[i]);
    }
    EXPECT_EQ(FindCatalogueEntry(Token::None), nullptr);
}

}  // namespace
}  // namespace ehsi::host
