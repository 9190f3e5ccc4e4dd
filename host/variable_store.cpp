// The host substitute's variable store; used by the lookup service and by everything that sets up a flight.
#include "host/variable_store.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

// Tokens outside the catalogue are numbers.
void VariableStore::Fill(HostVariable& record) const {
    record.value = HostValue{.bytes = {}};
    const int position = CataloguePosition(record.token);
    const VariableKind kind =
        position >= 0 ? Catalogue[static_cast<size_t>(position)].kind : VariableKind::Numeric;
    const Slot* slot = Find(record.token);
    if (!slot) {
        return;
    }
    switch (kind) {
        case VariableKind::Numeric:
            record.value.number = slot->number;
            break;
        case VariableKind::Integer:
        case VariableKind::BitSet:
            record.value.integer = slot->integer;
            break;
        case VariableKind::Text:
            record.value.text = slot->text ? slot->text->c_str() : nullptr;
            break;
    }
}

bool VariableStore::SetByName(std::string_view name, std::string_view value, std::string* error) {
    const CatalogueEntry* entry = FindByName(name);
    if (!entry) {
        *error = "unknown variable '" + std::string(name) + "'";
        return false;
    }
    const std::string text(value);
    char* end = nullptr;
    errno = 0;
    switch (entry->kind) {
        case VariableKind::Numeric: {
            const double number = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || errno == ERANGE) {
                *error = "'" + text + "' is not a number for " + entry->name;
                return false;
            }
            SetNumber(entry->token, number);
            return true;
        }
        case VariableKind::Integer:
        case VariableKind::BitSet: {
            const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
            if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE ||
                number > UINT32_MAX) {
                *error = "'" + text + "' is not a 32-bit unsigned number for " + entry->name;
                return false;
            }
            SetInteger(entry->token, static_cast<uint32_t>(number));
            return true;
        }
        case VariableKind::Text:
            SetText(entry->token, value);
            return true;
    }
    return false;
}

}  // namespace ehsi::host
