// Cost of the timer machinery that every room drives 33 times a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "foundation/Timer.h"

namespace {

void BM_PeriodicTimerFirings(benchmark::State& state) {
    kiv::ManualEventLoop loop;
    std::int64_t firings = 0;
    // Declared after loop and firings, so the timers are destroyed before the objects they refer
    // to.
    std::vector<std::unique_ptr<kiv::Timer>> timers;
    for (int i = 0; i < state.range(0); ++i) {
        timers.push_back(std::make_unique<kiv::Timer>(loop, [&] { ++firings; }));
        // The intervals run from 10 to 16, so a larger set of timers does not fall due all at once
        // on every advance.
        timers.back()->start(10 + i % 7);
    }
    for (auto _ : state) loop.advance(10);
    // Counts callbacks, not iterations, which gives a rate per firing whatever the number of
    // timers.
    state.SetItemsProcessed(firings);
}
BENCHMARK(BM_PeriodicTimerFirings)->Arg(1)->Arg(32)->Arg(256);

void BM_PostAndRun(benchmark::State& state) {
    kiv::ManualEventLoop loop;
    int ran = 0;
    for (auto _ : state) {
        loop.post([&] { ++ran; });
        loop.runPending();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndRun);

}  // namespace
