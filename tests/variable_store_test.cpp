// The host substitute's variable store: typed values by token and by catalogue name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/variable_store.h"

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

TEST(CatalogueTest, EveryTokenAppearsOnceWithAName) {
    for (size_t i = 0; i < CatalogueCount; ++i) {
        EXPECT_EQ(FindCatalogueEntry(Catalogue[i].token), &Catalogue[i]);
        EXPECT_EQ(FindByName(Catalogue[i].name), &Catalogue[i]);
    }
    EXPECT_EQ(FindCatalogueEntry(Token::None), nullptr);
}

}  // namespace
}  // namespace ehsi::host
