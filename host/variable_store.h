// The simulation variables the host substitute holds, by token and typed by the catalogue: the
// values the lookup service copies into the gauge's records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/typed_value.h"
#include "panel/variables.h"

namespace ehsi::host {

// Numbers are doubles, integer and bit-set values 32-bit unsigned numbers, text a string the store
// owns. A token never set reads as zero (a null pointer for text).
class VariableStore {
  public:
    void SetNumber(Token token, double value);
    void SetInteger(Token token, uint32_t value);
    void SetText(Token token, std::string_view text);
    // A value already converted for the token's kind (ToTypedValue).
    void Set(Token token, const TypedValue& value);

    // Sets a variable by its catalogue name from a text, converted as ToTypedValue converts a
    // text. On failure returns false, changes nothing and says why.
    bool SetByName(std::string_view name, std::string_view value, std::string* error);

    double Number(Token token) const;
    uint32_t Integer(Token token) const;
    const char* Text(Token token) const;  // null when never set

    // Writes the current value into a record's value field, as the lookup service does. A text
    // stays readable through the record until the record is filled again, even after SetText.
    void Fill(HostVariable& record) const;

  private:
    struct Slot {
        double number = 0.0;
        uint32_t integer = 0;
        std::unique_ptr<std::string> text;  // stable address while the record holds it
    };
    // The text a record was last filled with, by the record's address.
    struct Lent {
        const HostVariable* record;
        const std::string* text;
    };
    const Slot* Find(Token token) const;
    Slot& At(Token token);
    bool IsLent(const std::string* text) const;
    void Lend(const HostVariable& record, const std::string* text) const;

    std::array<Slot, CatalogueCount> catalogued_;  // by catalogue position: the lookups' fast path
    std::map<uint32_t, Slot> others_;              // tokens the catalogue does not list
    // Filling a record is bookkeeping of which texts records hold, hence mutable: a replaced
    // text lives on in retired_ only while some record still points at it.
    mutable std::vector<Lent> lent_;
    mutable std::vector<std::unique_ptr<std::string>> retired_;
};

// The catalogue entry of a name, or null.
const CatalogueEntry* FindByName(std::string_view name);

}  // namespace ehsi::host
