#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/PlayoutMixer.h"
#include "bench/HeapCounter.h"

// The play-out mixer per 20 ms block (320 samples), with as many talking streams as a room
// plays at once: what the output device's thread spends in `mix`, with the receivers' pushes of
// whole 100 ms chunks on the side, and how often either allocates.

namespace kiv {
namespace {

constexpr std::size_t kBlock = 320;
constexpr std::size_t kChunk = 1600;

void BM_PlayoutMix(benchmark::State& state) {
    const auto streams = static_cast<std::size_t>(state.range(0));
    PlayoutMixer mixer;
    std::vector<std::shared_ptr<PlayoutSource>> sources;
    std::vector<std::int16_t> chunk(kChunk);
    for (std::size_t i = 0; i < kChunk; ++i)
        chunk[i] = static_cast<std::int16_t>(6000 * std::sin(0.05 * double(i)));
    for (std::size_t s = 0; s < streams; ++s) {
        sources.push_back(mixer.addSource());
        sources.back()->setVolume(static_cast<int>(50 + 10 * s));
        sources.back()->push(chunk);
    }
    std::vector<std::int16_t> block(kBlock);
    std::size_t blocks = 0;
    const std::uint64_t allocationsBefore = kiv::bench::heapAllocations();
    for (auto _ : state) {
        // One chunk per stream every five blocks, as the jitter caches hand them over.
        if (++blocks % (kChunk / kBlock) == 0)
            for (const auto& source : sources) source->push(chunk);
        mixer.mix(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["allocations_per_block"] =
        static_cast<double>(kiv::bench::heapAllocations() - allocationsBefore) /
        static_cast<double>(state.iterations());
    std::uint64_t trouble = 0;
    for (const auto& source : sources) trouble += source->underruns() + source->overflows();
    state.counters["underruns_and_overflows"] = static_cast<double>(trouble);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_PlayoutMix)->Arg(1)->Arg(15);

}  // namespace
}  // namespace kiv
