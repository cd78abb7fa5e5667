#pragma once
// Counts every allocation through the global operator new of the binary that compiles in
// AllocationCounter.cpp (a test or a benchmark).
#include <cstddef>

namespace pw::testing {

// Allocations so far, from any thread.
std::size_t AllocationCount();

}  // namespace pw::testing
