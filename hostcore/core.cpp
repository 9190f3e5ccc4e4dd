// The service table's routines, the attach and detach of a module's records, and the update pass.
#include "hostcore/core.h"

#include <cstring>
#include <utility>

#include "panel/element_access.h"

namespace ehsi::hostcore {

namespace {

// The services are plain routines the module calls without context: they reach the one core that
// holds the module through this pointer.
Core* g_active = nullptr;

// InHost reports Left on entry and Entered on return, so the watch does not count the host's own
// work as the module's. g_active is non-null here because the table reaches the module only after
// Attach sets it. The receiver sees the update service before the pass runs.
void Standard(ServiceOffset offset, ElementHeader* root, uint32_t value) {
    const InHost in_host(g_active->watch());
    g_active->receiver().OnStandardService(offset, root, value);
    if (offset == ServiceOffset::StandardUpdate) {
        g_active->RunUpdatePass(root);
    }
}

// The offset is a template argument, so each table slot gets its own context-free routine that
// still knows which service it stands for.
template <ServiceOffset Offset>
void EHSI_HOSTCALL StandardService(ElementHeader* root) {
    Standard(Offset, root, 0);
}
template <ServiceOffset Offset>
void EHSI_HOSTCALL StandardServiceWithArg(ElementHeader* root, uint32_t value) {
    Standard(Offset, root, value);
}
void EHSI_HOSTCALL KeyEventService(uint32_t id, uint32_t value) {
    const InHost in_host(g_active->watch());
    g_active->receiver().OnSendKeyEvent(id, value);
}
void EHSI_HOSTCALL VariableService(HostVariable* record) {
    const InHost in_host(g_active->watch());
    g_active->receiver().OnLookupVariable(record);
}

// Every slot the gauge has no business calling reports its offset, so a host can see the call.
template <uint32_t Slot>
void EHSI_HOSTCALL UnexpectedService() {
    // Slots count four bytes each, so slot 5 reports offset 20.
    const InHost in_host(g_active->watch());
    g_active->receiver().OnUnexpected(Slot * 4);
}

// The fold expression gives every slot 0 to PanelServiceSlots-1 its own trap. MakeServiceTable
// then overwrites the slots the host serves, so a call to any other slot reaches OnUnexpected
// instead of a null entry.
template <uint32_t... Slots>
void FillTraps(PanelServiceTable& table, std::integer_sequence<uint32_t, Slots...>) {
    ((table.entry[Slots] = UnexpectedService<Slots>), ...);
}

template <typename Routine>
void Put(PanelServiceTable& table, ServiceOffset offset, Routine routine) {
    // ServiceSlot turns the byte offset into an entry index; the routine is stored under the
    // table's generic pointer type.
    table.entry[ServiceSlot(offset)] = reinterpret_cast<void(EHSI_HOSTCALL*)()>(routine);
}

PanelServiceTable MakeServiceTable() {
    using enum ServiceOffset;
    PanelServiceTable table{};
    FillTraps(table, std::make_integer_sequence<uint32_t, PanelServiceSlots>{});
    Put(table, StandardQuery, StandardService<StandardQuery>);
    Put(table, StandardInstall, StandardServiceWithArg<StandardInstall>);
    Put(table, StandardInitialize, StandardService<StandardInitialize>);
    Put(table, StandardUpdate, StandardService<StandardUpdate>);
    Put(table, StandardGenerate, StandardServiceWithArg<StandardGenerate>);
    Put(table, StandardDraw, StandardService<StandardDraw>);
    Put(table, StandardKill, StandardService<StandardKill>);
    Put(table, SendKeyEvent, KeyEventService);
    Put(table, LookupVariable, VariableService);
    return table;
}

ElementHeader* Next(const ElementHeader* element) {
    // A null next array ends the chain, and so does a null first entry in it.
    return element->next ? element->next[0] : nullptr;
}

}  // namespace

bool Core::Busy() {
    return g_active != nullptr;
}

// Only gauges[0] is considered. WalkChain runs before any member is set, so a refused chain leaves
// the core unattached. g_active is set last, once the table the services read is in place.
bool Core::Attach(ModuleLinkage* linkage, ImportList* imports, std::string* error) {
    if (g_active) {
        *error = "another host already holds a module";
        return false;
    }
    if (!linkage || !imports) {
        *error = "the module exports no Linkage or no ImportTable";
        return false;
    }
    GaugeHeader* gauge = linkage->gauges[0];
    if (!gauge || !gauge->elements || !gauge->elements[0]) {
        *error = "the module lists no gauge with elements";
        return false;
    }
    if (!WalkChain(gauge->elements[0], error)) {
        return false;
    }
    gauge_ = gauge;
    table_ = MakeServiceTable();
    imports_ = imports;
    imports_->panel.table = &table_;
    g_active = this;
    return true;
}

// With MaxElements at 64, a 64-element chain is accepted and a 65th element refuses the chain.
// results_ is replaced only after the whole walk.
bool Core::WalkChain(ElementHeader* root, std::string* error) {
    std::vector<ElementResult> found;
    for (ElementHeader* element = root; element; element = Next(element)) {
        if (found.size() == MaxElements) {
            *error = "the element chain does not end within " + std::to_string(MaxElements) +
                     " elements";
            return false;
        }
        found.push_back({.element = element});
    }
    results_ = std::move(found);
    plans_.assign(results_.size(), Plan{});
    records_.clear();
    texts_.clear();
    texts_.resize(results_.size());
    for (size_t index = 0; index < results_.size(); ++index) {
        ElementHeader* element = results_[index].element;
        Plan& plan = plans_[index];
        // Null record entries are skipped; record_count counts only bound records, which is how
        // far the pass advances through records_ for this element.
        for (HostVariable* record : OwnVariables(element)) {
            if (record) {
                records_.push_back(
                    {.record = record, .token = record->token, .source = SourceOf(record->token)});
                ++plan.record_count;
            }
        }
        // The plan stores the address of each callback field, not its value, so the pass reads
        // whatever callback the element holds at that time. A sprite with x and rotation callbacks
        // gets axes {0, 2} and a count of 2.
        const std::array<ValueCallback*, 3> fields = CallbackFields(element);
        for (size_t axis = 0; axis < fields.size(); ++axis) {
            if (fields[axis]) {
                plan.axes[plan.callback_count] = static_cast<uint8_t>(axis);
                plan.callbacks[plan.callback_count++] = fields[axis];
            }
        }
        if (element->kind == ElementKind::String) {
            StringElement& s = AsString(element);
            TextBuffer& buffer = texts_[index];
            buffer.size = TextBufferSize(s);
            buffer.bytes = std::make_unique<char[]>(buffer.size);
            // The module writes its text into the host's buffer through this pointer.
            s.text = buffer.bytes.get();
        }
    }
    return true;
}

void Core::Detach() {
    if (!attached()) {
        return;
    }
    for (size_t index = 0; index < results_.size(); ++index) {
        // The element's text pointer is cleared before texts_ frees the buffer, so the module's
        // record does not point at freed memory.
        if (texts_[index].bytes) {
            AsString(results_[index].element).text = nullptr;
        }
    }
    imports_->panel.table = nullptr;
    imports_ = nullptr;
    gauge_ = nullptr;
    results_.clear();
    plans_.clear();
    records_.clear();
    texts_.clear();
    if (g_active == this) {
        g_active = nullptr;
    }
}

std::string Core::Text(size_t index) const {
    const TextBuffer& buffer = texts_.at(index);
    if (!buffer.bytes) {
        return {};
    }
    // strnlen stops at the buffer's size, so a write that left no terminator yields at most size
    // bytes.
    return std::string(buffer.bytes.get(), strnlen(buffer.bytes.get(), buffer.size));
}

// The elements' records lie in chain order, so the pass reads results, plans and records each
// straight through, with no indexing.
void Core::RunUpdatePass(ElementHeader* root) {
    ElementResult* const first = results_.data();
    ElementResult* const end = first + results_.size();
    const Plan* plan = plans_.data();
    BoundRecord* bound = records_.data();
    ModuleWatch* const watch = watch_;
    ElementResult* result = first;
    // The loop stops at the chain's end or after the elements found at attach, whichever comes
    // first. bound is not reset per element: it moves forward by each plan's record_count, which
    // is the layout WalkChain built.
    for (ElementHeader* element = root; element && result != end;
         element = Next(element), ++result, ++plan) {
        for (BoundRecord* const stop = bound + plan->record_count; bound != stop; ++bound) {
            Refresh(*bound);
        }
        Evaluate(*result, *plan, static_cast<size_t>(result - first), watch);
    }
}

// Inlined into the pass: a call per element would cost more than most elements' work.
inline void Core::Evaluate(ElementResult& result, const Plan& plan, size_t index,
                           ModuleWatch* watch) {
    ElementHeader* const element = result.element;
    for (size_t i = 0; i < plan.callback_count; ++i) {
        // A callback field now null is skipped; that axis keeps the value and has_value an earlier
        // pass left.
        if (const ValueCallback callback = *plan.callbacks[i]) {
            const size_t axis = plan.axes[i];
            // One InModule per callback, so the watch counts only the callback's own run.
            const InModule in_module(watch);
            result.value[axis] = receiver_.CallValue(callback, element, index, axis);
            result.has_value[axis] = true;
        }
    }
    // Read after the callbacks, because they are what sets or clears HiddenBit.
    result.hidden = (element->flags & HiddenBit) != 0;
    ++result.evaluations;
}

const HostValue* Core::SourceOf(Token token) {
    // Token::None never asks the receiver; with a null source and no token, Refresh leaves the
    // record alone.
    return token == Token::None ? nullptr : receiver_.VariableSource(token);
}

void Core::Rebind(BoundRecord& bound) {
    // Stores the new token first, so Refresh does not rebind again until the module changes the
    // token once more.
    bound.token = bound.record->token;
    bound.source = SourceOf(bound.token);
}

}  // namespace ehsi::hostcore
