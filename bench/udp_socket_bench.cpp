// What one datagram costs from sendTo to the receiving socket's data-ready handler, on
// loopback, directly and with the SOCKS5 header added and parsed.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "transport/Socks5Wire.h"
#include "transport/qzUdp.h"

namespace {

// One datagram in flight at a time: the time per item is the full hand-over latency.
void BM_LoopbackDelivery(benchmark::State& state) {
    std::atomic<std::int64_t> delivered{0};
    std::array<std::uint8_t, 2048> buffer{};
    kiv::TqzUDPSocket receiver, sender;
    receiver.OnDataReady = [&](kiv::TqzUDPSocket& socket, const kiv::UdpSender&) {
        std::uint16_t port = 0;
        std::uint32_t address = 0;
        if (socket.recvFrom(buffer, port, address) > 0) ++delivered;
        delivered.notify_one();
    };
    receiver.setActive(true);
    sender.setActive(true);
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);

    std::int64_t sent = 0;
    for (auto _ : state) {
        sender.sendTo(payload, receiver.port(), loopback);
        ++sent;
        for (std::int64_t seen = delivered.load(); seen < sent; seen = delivered.load()) {
            delivered.wait(seen);
        }
    }
    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * state.range(0));
}
BENCHMARK(BM_LoopbackDelivery)->Arg(64)->Arg(1014)->UseRealTime();

void BM_ParseRelayedDatagram(benchmark::State& state) {
    std::vector<std::uint8_t> datagram(kiv::kSocks5RelayBufferBytes, 0x5A);
    kiv::writeSocks5UdpHeader(std::span(datagram).first<kiv::kSocks5UdpHeaderBytes>(),
                              htonl(INADDR_LOOPBACK), 4000);
    for (auto _ : state) {
        auto parsed = kiv::parseSocks5UdpDatagram(datagram);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRelayedDatagram);

}  // namespace
