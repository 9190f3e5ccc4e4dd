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
    Settle(token);
}

void VariableStore::SetInteger(Token token, uint32_t value) {
    At(token).integer = value;
    Settle(token);
}

// Numbers fill all eight bytes; integers, bit sets and texts the first four or the pointer, the
// rest zero.
void VariableStore::Settle(Token token) {
    const int position = CataloguePosition(token);
    if (position < 0) {
        return;
    }
    Slot& slot = catalogued_[static_cast<size_t>(position)];
    slot.value = HostValue{.bytes = {}};
    switch (Catalogue[static_cast<size_t>(position)].kind) {
        case VariableKind::Numeric:
            slot.value.number = slot.number;
            break;
        case VariableKind::Integer:
        case VariableKind::BitSet:
            slot.value.integer = slot.integer;
            break;
        case VariableKind::Text:
            slot.value.text = slot.text ? slot.text->c_str() : nullptr;
            break;
    }
}

void VariableStore::SetText(Token token, std::string_view text) {
    // A fresh string each time: a record filled earlier keeps pointing at the old text, never at
    // freed memory, until the store itself goes away.
    Slot& slot = At(token);
    if (slot.text) {
        retired_.push_back(std::move(slot.text));
    }
    slot.text = std::make_unique<std::string>(text);
    Settle(token);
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
void VariableStore::FillOther(HostVariable& record) const {
    record.value = HostValue{.bytes = {}};
    auto it = others_.find(static_cast<uint32_t>(record.token));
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
