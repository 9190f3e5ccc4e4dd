// Counts the heap allocations made on this thread while counting is on, whoever makes them: the
// test binary links one of two ways to see every allocation (hooks of the sanitizers' allocator,
// or the C library's allocator wrapped).
#pragma once

#include <cstddef>

namespace ehsi::test::allocations {

// Each of the two ways calls it for every allocation it sees.
void Note();

void Count(bool on);
size_t Counted();  // since the program started
bool Counting();

}  // namespace ehsi::test::allocations
