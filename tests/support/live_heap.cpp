// The live heap count: AddressSanitizer's when the test runs under it, the C library's otherwise.
#include "tests/support/live_heap.h"

#include <malloc.h>

// Defined only when the sanitizer's runtime is linked in; null otherwise.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace ehsi::test {

size_t LiveHeapBytes() {
    if (__sanitizer_get_current_allocated_bytes) {
        return __sanitizer_get_current_allocated_bytes();
    }
    return mallinfo2().uordblks;
}

}  // namespace ehsi::test
