// Clients in rounds on one kivserver, as a busy host sees them: each round 500 whole clients
// (a hall link and a room link each) log in and join the room, then all of them go, and the
// next round's sockets get ports the last round's held a moment ago. Every login and every
// join must be answered the first time: a hall window that has to be opened again counts as
// an unanswered login.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "bench/CrowdServer.h"
#include "bench/RoomCrowd.h"

namespace kiv::bench {
namespace {

constexpr int kRounds = 3;
constexpr std::size_t kClients = 500;
constexpr std::size_t kClientThreads = 8;

void BM_CrowdRounds(benchmark::State& state) {
    for (auto _ : state) {
        CrowdServer server(static_cast<int>(kClients));
        double unansweredLogins = 0;
        double unansweredJoins = 0;
        for (int round = 1; round <= kRounds; ++round) {
            if (round > 1) std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
            RoomCrowd crowd(server, kClients, kClientThreads, {});
            const bool loggedIn = crowd.loginAll();
            const std::size_t joined = loggedIn ? 1 + crowd.enter(1, kClients) : 0;
            const auto retries = static_cast<double>(crowd.loginRetries());
            const auto missingJoins = static_cast<double>(kClients - joined);
            state.counters["round" + std::to_string(round) + "_login_retries"] = retries;
            state.counters["round" + std::to_string(round) + "_joins_missing"] = missingJoins;
            unansweredLogins += retries + (loggedIn ? 0 : 1);
            unansweredJoins += missingJoins;
        }
        state.counters["unanswered_logins"] = unansweredLogins;
        state.counters["unanswered_joins"] = unansweredJoins;
    }
    state.SetItemsProcessed(state.iterations() * kRounds * static_cast<std::int64_t>(kClients));
}
// The pause between rounds, in ms: none, and long enough for every resend to the last round's
// clients to have run out.
BENCHMARK(BM_CrowdRounds)
    ->ArgName("pause_ms")
    ->Arg(0)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv::bench
