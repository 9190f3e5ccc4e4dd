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

void VariableStore::SetNumber(Token token, double value) {
    slots_[static_cast<uint32_t>(token)].number = value;
}

void VariableStore::SetInteger(Token token, uint32_t value) {
    slots_[static_cast<uint32_t>(token)].integer = value;
}

void VariableStore::SetText(Token token, std::string_view text) {
    // A fresh string each time: a record filled earlier keeps pointing at the old text, never at
    // freed memory, until the store itself goes away.
    Slot& slot = slots_[static_cast<uint32_t>(token)];
    if (slot.text) {
        retired_.push_back(std::move(slot.text));
    }
    slot.text = std::make_unique<std::string>(text);
}

double VariableStore::Number(Token token) const {
    auto it = slots_.find(static_cast<uint32_t>(token));
    return it == slots_.end() ? 0.0 : it->second.number;
}

uint32_t VariableStore::Integer(Token token) const {
    auto it = slots_.find(static_cast<uint32_t>(token));
    return it == slots_.end() ? 0 : it->second.integer;
}

const char* VariableStore::Text(Token token) const {
    auto it = slots_.find(static_cast<uint32_t>(token));
    if (it == slots_.end() || !it->second.text) {
        return nullptr;
    }
    return it->second.text->c_str();
}

void VariableStore::Fill(HostVariable& record) const {
    record.value = HostValue{.bytes = {}};
    const CatalogueEntry* entry = FindCatalogueEntry(record.token);
    const VariableKind kind = entry ? entry->kind : VariableKind::Numeric;
    switch (kind) {
        case VariableKind::Numeric:
            record.value.number = Number(record.token);
            break;
        case VariableKind::Integer:
        case VariableKind::BitSet:
            record.value.integer = Integer(record.token);
            break;
        case VariableKind::Text:
            record.value.text = Text(record.token);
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
