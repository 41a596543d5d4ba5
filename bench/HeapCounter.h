#pragma once

#include <cstdint>

namespace kiv::bench {

// Every malloc, calloc and realloc of the process so far (operator new included), for the
// benchmarks that count allocations per message. Linking HeapCounter.cpp into a benchmark
// wraps the C library's allocator.
std::uint64_t heapAllocations();

}  // namespace kiv::bench
