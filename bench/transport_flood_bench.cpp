// Memory held by the reassembly table after a flood of first fragments of 65535-byte messages
// from 10,000 distinct senders, with and without a partial-message budget, and what the
// ten-minute sweep gives back. The datagrams go straight into the receive path, as if each
// came from another spoofed address and port.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "transport/PackUdpWire.h"
#include "transport/uPackUdp.h"

namespace {

using namespace kiv;
using namespace kiv::packudp;

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_FirstFragmentFlood(benchmark::State& state) {
    const int senders = static_cast<int>(state.range(0));
    const auto budget = static_cast<std::size_t>(state.range(1));
    std::vector<std::uint8_t> datagram(kFragmentHeaderBytes + kMaxFragmentPayload, 0x5A);
    for (auto _ : state) {
        ManualEventLoop loop;
        TPackUdp endpoint(loop);
        endpoint.setPartialMessageBudget(budget);
        endpoint.setActive(true);
        const double before = residentMiB();
        for (int i = 0; i < senders; ++i) {
            writeFragmentHeader(datagram.data(), {static_cast<std::uint32_t>(i + 1), 1, 65535, 0,
                                                  static_cast<std::uint16_t>(kMaxFragmentPayload)});
            const auto address = 0x0A000000u + static_cast<std::uint32_t>(i / 60000);
            endpoint.handleDatagram(address, static_cast<std::uint16_t>(1024 + i % 60000),
                                    datagram);
        }
        state.counters["held_MiB"] =
            static_cast<double>(endpoint.partialMessageBytes()) / (1 << 20);
        state.counters["rss_growth_MiB"] = residentMiB() - before;
        state.counters["partials"] = endpoint.partialMessages();
        state.counters["evicted"] = static_cast<double>(endpoint.partialEvictions());
        loop.advance(TPackUdp::kPartialMessageLifetimeMs + 30000);
        state.counters["held_after_sweep_MiB"] =
            static_cast<double>(endpoint.partialMessageBytes()) / (1 << 20);
    }
}
BENCHMARK(BM_FirstFragmentFlood)
    ->Args({10000, 64 << 20})  // first: the process's resident size has not grown yet
    ->Args({10000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A storm of tiny first fragments from a million spoofed senders, as the server sees it (its
// budget), then the ten-minute lifetime and the sweep: RSS growth at the peak and what stays.
void BM_TinyFragmentStorm(benchmark::State& state) {
    const int senders = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> datagram(kFragmentHeaderBytes + 1, 0x5A);
    for (auto _ : state) {
        ManualEventLoop loop;
        const double idle = residentMiB();
        {
            TPackUdp endpoint(loop);
            endpoint.setPartialMessageBudget(std::size_t{4} << 20);
            endpoint.setActive(true);
            for (int i = 0; i < senders; ++i) {
                writeFragmentHeader(datagram.data(),
                                    {static_cast<std::uint32_t>(i + 1), 1, 2, 0, 1});
                const auto address = 0x0A000000u + static_cast<std::uint32_t>(i / 60000);
                endpoint.handleDatagram(address, static_cast<std::uint16_t>(1024 + i % 60000),
                                        datagram);
            }
            state.counters["peak_growth_MiB"] = residentMiB() - idle;
            state.counters["partials"] = endpoint.partialMessages();
            loop.advance(TPackUdp::kPartialMessageLifetimeMs + 30000);
            state.counters["after_sweep_growth_MiB"] = residentMiB() - idle;
            state.counters["partials_after"] = endpoint.partialMessages();
        }
    }
}
BENCHMARK(BM_TinyFragmentStorm)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Notices to 500 members who leave without acknowledging: the resend copies they were owed,
// held until forgetPeer, and the pool's memory afterwards.
void BM_PendingCopiesAfterMembersLeave(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> notice(700, 0x33);
    for (auto _ : state) {
        ManualEventLoop loop;
        TPackUdp endpoint(loop);
        endpoint.setActive(true);
        const double idle = residentMiB();
        const std::uint32_t nowhere = 0x7F000001u;  // loopback ports nobody listens on
        for (int round = 0; round < members; ++round) {
            for (int m = 0; m < members; ++m)
                endpoint.send(nowhere, static_cast<std::uint16_t>(20000 + m), notice);
        }
        state.counters["pending"] = endpoint.pendingFragments();
        state.counters["held_growth_MiB"] = residentMiB() - idle;
        for (int m = 0; m < members; ++m)
            endpoint.forgetPeer(nowhere, static_cast<std::uint16_t>(20000 + m));
        state.counters["after_leave_growth_MiB"] = residentMiB() - idle;
        state.counters["pending_after"] = endpoint.pendingFragments();
    }
}
BENCHMARK(BM_PendingCopiesAfterMembersLeave)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
