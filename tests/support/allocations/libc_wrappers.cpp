// Allocation counting without sanitizers: the test binary defines the C allocator's entry points,
// which the C library lets a program replace, and passes each on to the C library's own; operator
// new comes through malloc.
#include <cerrno>
#include <cstddef>

#include "tests/support/allocations/counter.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

using ehsi::test::allocations::Note;

extern "C" {

void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    Note();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    Note();
    *block = __libc_memalign(alignment, size);
    return *block || size == 0 ? 0 : ENOMEM;
}
void free(void* block) {
    __libc_free(block);
}

}  // extern "C"
