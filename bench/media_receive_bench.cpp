#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/HeapCounter.h"
#include "foundation/ManualEventLoop.h"
#include "media/uBufferUdp.h"
#include "protocol/MediaMessages.h"

// The media endpoint's receive path per datagram, without the socket: what the receive thread
// spends on each audio-sized data packet before the data event, and how often it allocates.

namespace kiv {
namespace {

class ReceivePath : public TBufferUDP {
public:
    using TBufferUDP::doReadPack;
    using TBufferUDP::TBufferUDP;
};

// gapEvery: every n-th packet is missing, so the loss table works too (0: none missing).
void BM_MediaReceivePath(benchmark::State& state) {
    const std::uint32_t gapEvery = static_cast<std::uint32_t>(state.range(0));
    ManualEventLoop loop;
    ReceivePath endpoint(loop);
    std::uint64_t delivered = 0;
    endpoint.OnData = [&](std::uint32_t, std::uint16_t, std::span<const std::uint8_t>) {
        ++delivered;
    };
    const std::vector<std::uint8_t> audio(416, 0x33);
    std::vector<std::uint8_t> datagram = buildMediaDataPacket(0, kAudioChannel, audio);
    std::uint32_t sequence = 1000;
    const std::uint64_t allocationsBefore = kiv::bench::heapAllocations();
    for (auto _ : state) {
        ++sequence;
        if (gapEvery != 0 && sequence % gapEvery == 0) ++sequence;
        writeMediaPacketHeader(datagram, sequence, static_cast<std::uint16_t>(audio.size()),
                               kAudioChannel);
        endpoint.doReadPack(0x0100007F, 5000, datagram);
    }
    state.counters["allocations_per_datagram"] =
        static_cast<double>(kiv::bench::heapAllocations() - allocationsBefore) /
        static_cast<double>(state.iterations());
    state.counters["delivered"] = static_cast<double>(delivered);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaReceivePath)->Arg(0)->Arg(20);

}  // namespace
}  // namespace kiv
