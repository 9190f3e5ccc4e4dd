// A fresh gauge with the bezel's NAV and BRG buttons at hand.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "panel/mouse.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi {

// Tokens in failure messages by their catalogue names.
inline void PrintTo(Token token, std::ostream* os) {
    const CatalogueEntry* entry = FindCatalogueEntry(token);
    *os << (entry ? entry->name : "token ") << (entry ? "" : std::to_string(uint32_t(token)));
}

}  // namespace ehsi

namespace ehsi::test {

// The deviation source, in the order the NAV button steps through it from the initial NAV1.
enum class Cdi : uint8_t { Nav1, Nav2, Gps };

inline constexpr const char* CdiNames[] = {"NAV1", "NAV2", "GPS"};
inline constexpr size_t CdiCount = 3;
static_assert(sizeof(CdiNames) / sizeof(CdiNames[0]) == CdiCount);

// The source of bearing pointer 1, starting at NAV2.
enum class Brg : uint8_t { Nav2, Gps };

class NavTest : public GaugeTest {
  protected:
    // From the initial state (NAV1 and NAV2) only: each test starts with a fresh module.
    void Select(Cdi source) { PressNav(static_cast<int>(source)); }
    void Select(Brg source) {
        if (source == Brg::Gps) {
            PressBrg();
        }
    }

    void SetCode(Token token, uint32_t code) { SetInt(token, code); }

    // The tokens the module looked up since the calls were last cleared, in order.
    std::vector<Token> Lookups() const {
        std::vector<Token> tokens;
        for (const host::ServiceCall& call : host_->calls()) {
            if (call.service == host::Service::LookupVariable) {
                tokens.push_back(call.token);
            }
        }
        return tokens;
    }

    uint32_t Flags(host::Element element) { return Result(element).element->flags; }
};

// Names the instances of a table-driven test after the rows' `name` fields, which are identifiers.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

// A table-driven test: one fresh module per row of Row.
template <typename Row>
class NavTableTest : public NavTest, public ::testing::WithParamInterface<Row> {};

}  // namespace ehsi::test
