#pragma once
// Counts every allocation through the global operator new of this test binary.
#include <cstddef>

namespace pw::testing {

std::size_t AllocationCount();

}  // namespace pw::testing
