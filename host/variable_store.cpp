// The host substitute's variable store: a slot per catalogued token for the lookups' fast path,
// a map for any other token, and texts kept alive while records may point at them.
#include "host/variable_store.h"

#include <variant>

namespace ehsi::host {

const CatalogueEntry* FindByName(std::string_view name) {
    for (const CatalogueEntry& entry : Catalogue) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

namespace {

// Catalogue position by token, for the tokens below the table's size; -1 where none.
constexpr uint32_t IndexedTokens = 1024;
constexpr std::array<int8_t, IndexedTokens> MakeCatalogueIndex() {
    std::array<int8_t, IndexedTokens> index{};
    index.fill(-1);
    for (size_t i = 0; i < CatalogueCount; ++i) {
        index[static_cast<uint32_t>(Catalogue[i].token)] = static_cast<int8_t>(i);
    }
    return index;
}
constexpr std::array<int8_t, IndexedTokens> CatalogueIndex = MakeCatalogueIndex();

int CataloguePosition(Token token) {
    const uint32_t value = static_cast<uint32_t>(token);
    return value < IndexedTokens ? CatalogueIndex[value] : -1;
}

}  // namespace

const VariableStore::Slot* VariableStore::Find(Token token) const {
    const int position = CataloguePosition(token);
    if (position >= 0) {
        return &catalogued_[static_cast<size_t>(position)];
    }
    auto it = others_.find(static_cast<uint32_t>(token));
    return it == others_.end() ? nullptr : &it->second;
}

VariableStore::Slot& VariableStore::At(Token token) {
    const int position = CataloguePosition(token);
    if (position >= 0) {
        return catalogued_[static_cast<size_t>(position)];
    }
    return others_[static_cast<uint32_t>(token)];
}

void VariableStore::SetNumber(Token token, double value) {
    At(token).number = value;
}

void VariableStore::SetInteger(Token token, uint32_t value) {
    At(token).integer = value;
}

void VariableStore::SetText(Token token, std::string_view text) {
    // A fresh string each time: a record filled earlier keeps pointing at the old text, never at
    // freed memory, until the store itself goes away.
    Slot& slot = At(token);
    if (slot.text) {
        retired_.push_back(std::move(slot.text));
    }
    slot.text = std::make_unique<std::string>(text);
}

double VariableStore::Number(Token token) const {
    const Slot* slot = Find(token);
    return slot ? slot->number : 0.0;
}

uint32_t VariableStore::Integer(Token token) const {
    const Slot* slot = Find(token);
    return slot ? slot->integer : 0;
}

const char* VariableStore::Text(Token token) const {
    const Slot* slot = Find(token);
    return slot && slot->text ? slot->text->c_str() : nullptr;
}

namespace {

void FillFrom(HostValue& value, VariableKind kind, double number, uint32_t integer,
              const std::string* text) {
    switch (kind) {
        case VariableKind::Numeric:
            value.number = number;
            return;
        case VariableKind::Integer:
        case VariableKind::BitSet:
            value = HostValue{.bytes = {}};
            value.integer = integer;
            return;
        case VariableKind::Text:
            value = HostValue{.bytes = {}};
            value.text = text ? text->c_str() : nullptr;
            return;
    }
}

}  // namespace

// One index into the catalogue finds both the slot and its kind; tokens outside the catalogue are
// numbers, found in the map.
void VariableStore::Fill(HostVariable& record) const {
    const int position = CataloguePosition(record.token);
    if (position >= 0) {
        const Slot& slot = catalogued_[static_cast<size_t>(position)];
        FillFrom(record.value, Catalogue[static_cast<size_t>(position)].kind, slot.number,
                 slot.integer, slot.text.get());
        return;
    }
    auto it = others_.find(static_cast<uint32_t>(record.token));
    record.value = HostValue{.bytes = {}};
    if (it != others_.end()) {
        record.value.number = it->second.number;
    }
}

void VariableStore::Set(Token token, const TypedValue& value) {
    if (const double* number = std::get_if<double>(&value)) {
        SetNumber(token, *number);
    } else if (const uint32_t* integer = std::get_if<uint32_t>(&value)) {
        SetInteger(token, *integer);
    } else {
        SetText(token, std::get<std::string>(value));
    }
}

bool VariableStore::SetByName(std::string_view name, std::string_view value, std::string* error) {
    const CatalogueEntry* entry = FindByName(name);
    if (!entry) {
        *error = "unknown variable '" + std::string(name) + "'";
        return false;
    }
    TypedValue typed;
    if (!ToTypedValue(*entry, Scalar(value), &typed, error)) {
        return false;
    }
    Set(entry->token, typed);
    return true;
}

}  // namespace ehsi::host
