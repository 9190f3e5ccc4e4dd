// The count itself, whichever way the allocations are seen: on while this thread counts.
#include "tests/support/allocations/counter.h"

#include <atomic>

namespace ehsi::test::allocations {

namespace {

thread_local bool counting = false;
std::atomic<size_t> counted{0};

}  // namespace

void Note() {
    if (counting) {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
}

void Count(bool on) {
    counting = on;
}
size_t Counted() {
    return counted.load();
}
bool Counting() {
    return counting;
}

}  // namespace ehsi::test::allocations
