// Cost of the transport's per-datagram allocations: pool against the heap, alone and with the
// receive thread, timer and senders sharing one pool; and of its integer-keyed tables.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/uBlockMemoryMng.h"
#include "foundation/uDataStructure.h"

namespace {

constexpr std::uint32_t kBlockSize = 2048;  // the endpoint's receive buffers

// Shared by every thread of a multi-threaded run, as the transport shares its pools.
kiv::TBlockMemoryMng& sharedPool() {
    static kiv::TBlockMemoryMng pool(kBlockSize);
    return pool;
}

void BM_PoolGetRelease(benchmark::State& state) {
    kiv::TBlockMemoryMng& pool = sharedPool();
    for (auto _ : state) {
        void* block = pool.get(kBlockSize);
        benchmark::DoNotOptimize(block);
        pool.release(block);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolGetRelease)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocFree(benchmark::State& state) {
    for (auto _ : state) {
        void* block = std::malloc(kBlockSize);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(4)->UseRealTime();

// A sliding window of state.range(0) sequence numbers in a 1000-bucket table, as the reliable
// layer keeps per datagram: add the newest, look up one in the middle, drop the oldest (which
// sits at the far end of its chain).
void BM_NumHashListAddFindRemove(benchmark::State& state) {
    kiv::TNumHashList table(1000);
    const auto window = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t key = 0; key < window; ++key) table.add(key, nullptr);
    std::uint32_t key = window;
    for (auto _ : state) {
        table.add(key, &key);
        benchmark::DoNotOptimize(table.find(key - window / 2));
        table.remove(key - window);
        ++key;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumHashListAddFindRemove)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
