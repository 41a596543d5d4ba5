// Round-trip time of a 64-byte request and its answer on loopback: reliable datagrams against
// bare UDP ping-pong, so the cost of the layer shows beside the cost of the kernel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "transport/uPackUdp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessageBytes = 64;
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Median and 99th percentile of the round trips, in microseconds, as counters.
void reportPercentiles(benchmark::State& state, std::vector<double>& samplesUs) {
    if (samplesUs.empty()) return;
    std::sort(samplesUs.begin(), samplesUs.end());
    const auto at = [&](double fraction) {
        return samplesUs[static_cast<std::size_t>(fraction *
                                                  static_cast<double>(samplesUs.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samplesUs.back();
}

int loopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = kLoopback;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

sockaddr_in addressOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

void BM_RawUdpRoundTrip(benchmark::State& state) {
    const int client = loopbackSocket();
    const int server = loopbackSocket();
    const sockaddr_in serverAddress = addressOf(server);
    std::thread echo([server] {
        std::array<std::uint8_t, 2048> buffer{};
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(server, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0) return;  // the empty datagram says stop
            ::sendto(server, buffer.data(), static_cast<std::size_t>(got), 0,
                     reinterpret_cast<sockaddr*>(&from), length);
        }
    });

    std::array<std::uint8_t, kMessageBytes> request{};
    std::array<std::uint8_t, 2048> answer{};
    std::vector<double> samplesUs;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::sendto(client, request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&serverAddress), sizeof serverAddress);
        ::recv(client, answer.data(), answer.size(), 0);
        samplesUs.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::sendto(client, request.data(), 0, 0, reinterpret_cast<const sockaddr*>(&serverAddress),
             sizeof serverAddress);
    echo.join();
    ::close(client);
    ::close(server);
    reportPercentiles(state, samplesUs);
}
BENCHMARK(BM_RawUdpRoundTrip)->UseRealTime();

// The client waits for the answer on an atomic; the server answers from its receive thread,
// the only thread that sends on it. The resend timer runs on the loop thread meanwhile.
void BM_PackUdpRoundTrip(benchmark::State& state) {
    kiv::PollEventLoop loop;
    std::atomic<std::uint32_t> answers{0};
    kiv::TPackUdp client(loop);
    kiv::TPackUdp server(loop);
    server.OnReceive = [](kiv::TPackUdp& self, std::uint32_t address,
                          std::span<const std::uint8_t> message,
                          std::uint16_t port) { self.send(address, port, message); };
    client.OnReceive = [&](kiv::TPackUdp&, std::uint32_t, std::span<const std::uint8_t>,
                           std::uint16_t) {
        answers.fetch_add(1, std::memory_order_release);
        answers.notify_one();
    };
    server.setActive(true);
    client.setActive(true);
    const kiv::LoopThread loopThread(loop);

    std::array<std::uint8_t, kMessageBytes> request{};
    std::vector<double> samplesUs;
    for (auto _ : state) {
        const std::uint32_t before = answers.load(std::memory_order_acquire);
        const auto start = Clock::now();
        client.send(kLoopback, server.boundPort(), request);
        answers.wait(before, std::memory_order_acquire);
        samplesUs.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportPercentiles(state, samplesUs);
}
BENCHMARK(BM_PackUdpRoundTrip)->UseRealTime();

// As bare UDP above does it: two threads, no hand-off. The client's receive thread takes each
// answer and sends the next request itself; the benchmark's thread only starts a run of
// kPerRun round trips and waits for its end. So the figure is the layer's round trip, without
// the wake-up of a third thread that an owner's queue adds (the one above has it).
void BM_PackUdpRoundTripOnReceiveThreads(benchmark::State& state) {
    constexpr int kPerRun = 100;
    kiv::PollEventLoop loop;
    std::atomic<int> left{0};
    std::atomic<std::int64_t> sentNs{0};
    std::vector<double> samplesUs;  // the client's receive thread, then this one after a run
    std::array<std::uint8_t, kMessageBytes> request{};
    kiv::TPackUdp client(loop);
    kiv::TPackUdp server(loop);
    server.OnReceive = [](kiv::TPackUdp& self, std::uint32_t address,
                          std::span<const std::uint8_t> message,
                          std::uint16_t port) { self.send(address, port, message); };
    const auto nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    };
    client.OnReceive = [&](kiv::TPackUdp& self, std::uint32_t address,
                           std::span<const std::uint8_t>, std::uint16_t port) {
        samplesUs.push_back(static_cast<double>(nowNs() - sentNs.load(std::memory_order_relaxed)) /
                            1e3);
        if (left.fetch_sub(1, std::memory_order_acq_rel) > 1) {
            sentNs.store(nowNs(), std::memory_order_relaxed);
            self.send(address, port, request);
        } else {
            left.notify_one();
        }
    };
    server.setActive(true);
    client.setActive(true);
    const kiv::LoopThread loopThread(loop);

    for (auto _ : state) {
        left.store(kPerRun, std::memory_order_release);
        sentNs.store(nowNs(), std::memory_order_relaxed);
        client.send(kLoopback, server.boundPort(), request);
        for (int now = left.load(std::memory_order_acquire); now != 0;
             now = left.load(std::memory_order_acquire)) {
            left.wait(now, std::memory_order_acquire);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPerRun);
    reportPercentiles(state, samplesUs);
}
BENCHMARK(BM_PackUdpRoundTripOnReceiveThreads)->UseRealTime();

}  // namespace
