// A crowded room on kivserver, each member a whole client on loopback: how long a newcomer's
// entry (8041) takes to reach every member already there, and the server's loop CPU per entry.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchAccounts.h"
#include "bench/CrowdServer.h"
#include "bench/Percentile.h"
#include "bench/RoomCrowd.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"

namespace kiv::bench {
namespace {

constexpr std::size_t kMembers = 1000;
// Also the iteration count given to the benchmark below. Each iteration uses up one fresh client,
// so the two must stay equal or the loop runs out of newcomers.
constexpr std::size_t kNewcomers = 20;
constexpr std::size_t kClientThreads = 4;
constexpr std::size_t kEnteredUserId = 8;
constexpr auto kArrivalDeadline = std::chrono::seconds(10);

// One newcomer's 8041 as the others take it off their links.
struct EntryWatch {
    std::atomic<std::int32_t> userId{0};
    std::atomic<std::size_t> newcomer{0};
    std::atomic<std::int64_t> joinNs{0};
    // Repeats the length of arrivalsMs as an atomic, so the benchmark loop can poll it without
    // taking the mutex.
    std::atomic<std::size_t> arrived{0};
    std::mutex mutex;
    std::vector<double> arrivalsMs;  // guarded by mutex
};

void BM_MemberEntry(benchmark::State& state) {
    // Declared before the crowd because the crowd's callbacks hold a reference to it: locals are
    // destroyed in reverse order, so the watch outlives them.
    EntryWatch watch;
    CrowdServer server(static_cast<int>(kMembers + kNewcomers));
    RoomCrowd crowd(server, kMembers + kNewcomers, kClientThreads,
                    {.taken =
                         [&watch](std::size_t, std::span<const std::uint8_t> record) {
                             // Matching the id as well as the command keeps an 8041 of an earlier
                             // newcomer that comes in late out of the current one's count.
                             if (recordCommand(record) != cmd::kMemberEntered ||
                                 RecordReader(record).getI32(kEnteredUserId) != watch.userId)
                                 return;
                             const double ms = static_cast<double>(steadyNs() - watch.joinNs) / 1e6;
                             const std::lock_guard lock(watch.mutex);
                             watch.arrivalsMs.push_back(ms);
                             // Counted only after the time is stored, so once the loop sees the
                             // full count, every time behind it is in the vector.
                             ++watch.arrived;
                         },
                     .joining =
                         [&watch](std::size_t member) {
                             // The clock starts at the newcomer's join, so whatever enter() does
                             // before that is not part of the latency.
                             if (member == watch.newcomer) watch.joinNs = steadyNs();
                         }});
    // Indexes 1 to 999 enter here and 900 of them are enough, since later figures are measured
    // against the members actually joined.
    if (!crowd.loginAll() || crowd.enter(1, kMembers) < kMembers * 9 / 10) {
        state.SkipWithError("the crowd did not get into the room");
        return;
    }
    crowd.settle();
    crowd.setPumping(state.range(0) != 0);

    std::vector<double> eachMs;
    std::vector<double> everyoneMs;
    std::chrono::nanoseconds cpu{0};
    std::size_t missing = 0;
    std::size_t lostEntries = 0;
    std::size_t newcomer = kMembers;
    for (auto _ : state) {
        if (newcomer == crowd.size()) {
            state.SkipWithError("more iterations than newcomers");
            break;
        }
        watch.newcomer = newcomer;
        watch.userId = kFirstBenchUser + static_cast<std::int32_t>(newcomer);
        watch.arrived = 0;
        // Taken before the entry, so the newcomer is not among those expected to receive its own
        // 8041.
        const std::size_t present = crowd.joined();
        const auto cpuBefore = server.loopCpu();
        if (crowd.enter(newcomer, newcomer + 1) == 0) {
            ++lostEntries;
            ++newcomer;
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + kArrivalDeadline;
        // The 1 ms poll only decides when to stop waiting; the latencies were stamped in the
        // callback and are not rounded by it.
        while (watch.arrived < present && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cpu += server.loopCpu() - cpuBefore;
        // After a timeout a late 8041 can still reach the callback, so the vector is read and
        // cleared under the lock.
        const std::lock_guard lock(watch.mutex);
        // The min keeps the unsigned subtraction from wrapping: with 1000 present, 997 arrivals
        // add 3 and 1003 add 0.
        missing += present - std::min(present, watch.arrivalsMs.size());
        if (!watch.arrivalsMs.empty()) everyoneMs.push_back(percentile(watch.arrivalsMs, 1.0));
        eachMs.insert(eachMs.end(), watch.arrivalsMs.begin(), watch.arrivalsMs.end());
        watch.arrivalsMs.clear();
        ++newcomer;
    }
    const auto entries = static_cast<double>(everyoneMs.size());
    state.counters["member_median_ms"] = percentile(eachMs, 0.5);
    state.counters["member_p99_ms"] = percentile(eachMs, 0.99);
    state.counters["everyone_median_ms"] = percentile(everyoneMs, 0.5);
    state.counters["everyone_p99_ms"] = percentile(everyoneMs, 0.99);
    state.counters["missing"] = static_cast<double>(missing);
    state.counters["lost_entries"] = static_cast<double>(lostEntries);
    state.counters["login_retries"] = static_cast<double>(crowd.loginRetries());
    state.counters["members"] = static_cast<double>(crowd.joined());
    if (entries > 0) {
        const double cpuUs = std::chrono::duration<double, std::micro>(cpu).count() / entries;
        state.counters["server_cpu_us_per_entry"] = cpuUs;
        state.counters["server_cpu_us_per_8041"] = cpuUs / static_cast<double>(crowd.joined());
    }
}
// 1: every waiting record is handed to the room sessions each millisecond (the server and the
// transport); 0: the sessions' own pace of one record per 30 ms tick.
BENCHMARK(BM_MemberEntry)
    ->ArgName("pumped")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kNewcomers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv::bench
