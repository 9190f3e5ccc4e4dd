// The bytes the process has allocated and not yet freed, for tests that check memory stays bounded.
#pragma once

#include <cstddef>

namespace ehsi::test {

// Under AddressSanitizer its own count (freed blocks it holds back do not count); otherwise the C
// library's.
size_t LiveHeapBytes();

}  // namespace ehsi::test
