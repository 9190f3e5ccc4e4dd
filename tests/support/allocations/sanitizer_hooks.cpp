// Allocation counting under AddressSanitizer, which owns malloc and operator new: its allocator
// calls a hook for every allocation, C and C++ alike.
#include "tests/support/allocations/counter.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

void OnMalloc(const volatile void*, size_t) {
    ehsi::test::allocations::Note();
}
void OnFree(const volatile void*) {}

// Installed as the program starts, before any test counts.
[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

}  // namespace
