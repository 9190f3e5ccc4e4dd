// Allocation counting under AddressSanitizer, which owns malloc and operator new: its allocator
// calls a hook for every allocation, C and C++ alike.
#include <atomic>

#include "tests/support/allocations/counter.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace ehsi::test::allocations {

namespace {

thread_local bool counting = false;
std::atomic<size_t> counted{0};

void OnMalloc(const volatile void*, size_t) {
    if (counting) {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
}
void OnFree(const volatile void*) {}

const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

}  // namespace

void Count(bool on) {
    (void)installed;
    counting = on;
}
size_t Counted() {
    return counted.load();
}
bool Counting() {
    return counting;
}

}  // namespace ehsi::test::allocations
