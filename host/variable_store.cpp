// The host substitute's variable store: a slot per catalogued token for the lookups' fast path,
// a map for any other token, and replaced texts kept alive while records still point at them.
#include "host/variable_store.h"

#include <algorithm>
#include <utility>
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

// Numbers fill all eight bytes; integers and bit sets the first four, the rest zero. Texts are
// filled record by record, so the store knows which record holds which text.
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
            break;
    }
}

void VariableStore::SetText(Token token, std::string_view text) {
    // A fresh string each time the text changes: a record filled earlier keeps pointing at the old
    // text, never at freed memory, until it is filled again. A text no record holds goes at once.
    // The same text again changes nothing: identifiers are written every tick.
    Slot& slot = At(token);
    if (slot.text && *slot.text == text) {
        return;
    }
    if (slot.text && IsLent(slot.text.get())) {
        retired_.push_back(std::move(slot.text));
    }
    slot.text = std::make_unique<std::string>(text);
}

bool VariableStore::IsLent(const std::string* text) const {
    return std::any_of(lent_.begin(), lent_.end(),
                       [text](const Lent& lent) { return lent.text == text; });
}

// Records are few and keep their addresses (the module's own, or a lookup's on its stack), so the
// list stays short. A record's address reused for a number keeps its last text alive until it
// holds a text again: memory held a little longer, never freed too soon.
void VariableStore::Lend(const HostVariable& record, const std::string* text) const {
    auto holder = std::find_if(lent_.begin(), lent_.end(),
                               [&record](const Lent& lent) { return lent.record == &record; });
    if (holder == lent_.end()) {
        lent_.push_back({.record = &record, .text = text});
        return;
    }
    const std::string* released = std::exchange(holder->text, text);
    if (released == text || IsLent(released)) {
        return;
    }
    std::erase_if(retired_, [released](const std::unique_ptr<std::string>& retired) {
        return retired.get() == released;
    });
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
void VariableStore::FillLending(HostVariable& record) const {
    record.value = HostValue{.bytes = {}};
    const int position = CataloguePosition(record.token);
    const VariableKind kind =
        position >= 0 ? Catalogue[static_cast<size_t>(position)].kind : VariableKind::Numeric;
    const Slot* slot = Find(record.token);
    switch (kind) {
        case VariableKind::Numeric:
            record.value.number = slot ? slot->number : 0.0;
            break;
        case VariableKind::Integer:
        case VariableKind::BitSet:
            record.value.integer = slot ? slot->integer : 0;
            break;
        case VariableKind::Text: {
            const std::string* text = slot ? slot->text.get() : nullptr;
            record.value.text = text ? text->c_str() : nullptr;
            Lend(record, text);
            break;
        }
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
