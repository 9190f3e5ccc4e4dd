// What a host does the same way whatever loaded the module: the service table the module calls
// through, the element chain found once with a text buffer for every string element, and the
// update pass. The host supplies the rest through a Receiver: what each service does, where a
// variable's value comes from, and how a callback is called.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel/elements.h"
#include "panel/linkage.h"
#include "panel/variables.h"

namespace ehsi::hostcore {

// The chain has no length of its own: a chain that does not end within this many elements is
// refused (a loop in it would otherwise run the host forever).
inline constexpr size_t MaxElements = 64;

// What the last update pass left for one element.
struct ElementResult {
    ElementHeader* element = nullptr;
    // Callback results by axis: needles, icons and strings use value[0]; sliders x and y; sprites
    // x, y and rotation. An axis without a callback keeps has_value false.
    std::array<double, 3> value{};
    std::array<bool, 3> has_value{};
    bool hidden = false;  // HiddenBit as the element's callbacks left it
    uint32_t evaluations = 0;
};

// Told each time control passes between the host's code and the module's, so that a host can
// account for what the module does on its own: the instructions it runs, the memory it allocates.
class ModuleWatch {
  public:
    virtual ~ModuleWatch() = default;
    virtual void Entered() = 0;  // the module's code runs from here on
    virtual void Left() = 0;     // the host's code runs from here on
};

// For the life of the scope the module's code runs: a host wraps each call into the module in one.
class InModule {
  public:
    explicit InModule(ModuleWatch* watch) : watch_(watch) {
        if (watch_) {
            watch_->Entered();
        }
    }
    ~InModule() {
        if (watch_) {
            watch_->Left();
        }
    }
    InModule(const InModule&) = delete;
    InModule& operator=(const InModule&) = delete;

  private:
    ModuleWatch* watch_;
};

// The reverse, for a service the module calls: the host's code runs until the scope ends.
class InHost {
  public:
    explicit InHost(ModuleWatch* watch) : watch_(watch) {
        if (watch_) {
            watch_->Left();
        }
    }
    ~InHost() {
        if (watch_) {
            watch_->Entered();
        }
    }
    InHost(const InHost&) = delete;
    InHost& operator=(const InHost&) = delete;

  private:
    ModuleWatch* watch_;
};

// The host's side of the services. The core calls it while the module runs.
class Receiver {
  public:
    virtual ~Receiver() = default;

    // A standard service, named by its table offset, with the element and argument the module
    // passed. After the update service the core runs the update pass.
    virtual void OnStandardService(ServiceOffset offset, ElementHeader* root, uint32_t value) = 0;
    virtual void OnSendKeyEvent(uint32_t id, uint32_t value) = 0;
    // The module asks for a record to be refreshed; the host fills it.
    virtual void OnLookupVariable(HostVariable* record) = 0;
    // A call of any slot the host offers nothing in: its byte offset in the table.
    virtual void OnUnexpected(uint32_t offset) = 0;

    // Refreshes one of an element's own records before the pass calls the element's callbacks.
    virtual void FillVariable(HostVariable& record) = 0;
    // Where the value of a token stands as a record's value field holds it, kept current by the
    // host for as long as the core holds the module: the pass then refreshes a record of that
    // token by copying it. Null (the default) has the pass call FillVariable instead.
    virtual const HostValue* VariableSource(Token token) {
        (void)token;
        return nullptr;
    }
    // Calls one callback of the element at chain position index. A plain call unless the host
    // watches how the module's code keeps the calling convention.
    virtual double CallValue(ValueCallback callback, ElementHeader* element, size_t index,
                             size_t axis) {
        (void)index;
        (void)axis;
        return callback(element);
    }
};

class Core {
  public:
    explicit Core(Receiver& receiver) : receiver_(receiver) {}
    ~Core() { Detach(); }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The services are plain routines without context, so only one core can hold a module.
    static bool Busy();

    // Finds the gauge in the module's linkage, walks its element chain once, hands every string
    // element a text buffer of exactly its maximum characters plus the terminator (a longer write
    // runs past it at once), writes the service table into the import list and becomes the core
    // the services reach. The module's start-up is the host's to call afterwards. False and a
    // reason when another core holds a module or the records hold no usable gauge.
    bool Attach(ModuleLinkage* linkage, ImportList* imports, std::string* error);
    // Takes the buffers and the table back and lets another core attach. Call it after the
    // module's shutdown and before the module is unloaded; a core not attached does nothing.
    void Detach();
    bool attached() const { return imports_ != nullptr; }

    Receiver& receiver() { return receiver_; }
    // The watch told of every passage into and out of the module's code; none by default.
    ModuleWatch* watch() const { return watch_; }
    void set_watch(ModuleWatch* watch) { watch_ = watch; }
    GaugeHeader& gauge() const { return *gauge_; }
    const PanelServiceTable& table() const { return table_; }

    // The elements in chain order as found at attach, with what the last pass left.
    size_t element_count() const { return results_.size(); }
    const ElementResult& result(size_t index) const { return results_.at(index); }
    // What a string element's callback last wrote into the host's buffer; empty for other kinds.
    std::string Text(size_t index) const;
    // The size of the buffer the host handed that string element (its max_chars and the
    // terminator); 0 for other kinds.
    size_t TextCapacity(size_t index) const { return texts_.at(index).size; }

    // One pass in chain order from the root the module passed, over the elements found at attach:
    // each element's own records are refreshed, then its callbacks are called with a pointer to
    // the element. The gauge relies on this order (the compass card fetches the heading that later
    // callbacks use).
    void RunUpdatePass(ElementHeader* root);

  private:
    struct TextBuffer {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    // One of an element's own records, with where its token's value stands (VariableSource) as
    // found for the token it held then; a record whose token changed is bound again.
    struct BoundRecord {
        HostVariable* record;
        Token token;
        const HostValue* source;
    };

    // Where an element keeps its own records and its callbacks, found once at attach so that a
    // pass reads them without asking the element's kind. The tokens and callback pointers are read
    // anew in every pass.
    struct Plan {
        uint8_t record_count = 0;
        uint8_t callback_count = 0;
        std::array<ValueCallback*, 3> callbacks{};  // the axes the kind has, in axis order
        std::array<uint8_t, 3> axes{};              // the axis of each
    };

    bool WalkChain(ElementHeader* root, std::string* error);
    void Evaluate(ElementResult& result, const Plan& plan, size_t index, ModuleWatch* watch);
    void Refresh(BoundRecord& bound) {
        HostVariable& record = *bound.record;
        if (record.token != bound.token) {
            Rebind(bound);
        }
        if (bound.source) {
            record.value = *bound.source;
        } else if (record.token != Token::None) {
            receiver_.FillVariable(record);
        }
    }
    // A record whose token the module changed: bound to the new token's source.
    void Rebind(BoundRecord& bound);
    const HostValue* SourceOf(Token token);  // null for no token

    Receiver& receiver_;
    ModuleWatch* watch_ = nullptr;
    ImportList* imports_ = nullptr;
    GaugeHeader* gauge_ = nullptr;
    PanelServiceTable table_{};
    std::vector<ElementResult> results_;
    std::vector<Plan> plans_;           // by chain position
    std::vector<BoundRecord> records_;  // every element's own records, in chain order
    std::vector<TextBuffer> texts_;  // by chain position; empty for elements that are not strings
};

}  // namespace ehsi::hostcore
