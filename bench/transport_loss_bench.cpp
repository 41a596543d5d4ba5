// Reliable datagrams through a lossy relay: how many of 10,000 messages arrive, and how long
// the last one takes. A fragment is sent at most four times, so some loss is by design; with
// drop rate p in each direction a fragment is lost when its four sends, or every
// acknowledgement of them, never pass.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "tests/fakes/LossyRelay.h"
#include "transport/uPackUdp.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);
constexpr std::uint32_t kMessages = 10000;
constexpr std::size_t kMessageBytes = 200;
constexpr int kWindowFragments = 256;
// Longer than a fragment's whole resend schedule (700 + 900 + 1100 ms).
constexpr auto kQuietEnd = std::chrono::seconds(4);

// Which messages arrived, by the index each one carries, and how often.
class Arrivals {
public:
    Arrivals() : counts_(std::make_unique<std::atomic<std::uint32_t>[]>(kMessages)) {}

    void onMessage(std::span<const std::uint8_t> message) {
        std::uint32_t index = 0;
        if (message.size() != kMessageBytes) return;
        std::memcpy(&index, message.data(), sizeof index);
        if (index >= kMessages) return;
        if (counts_[index].fetch_add(1) == 0) {
            lastArrival_.store(Clock::now().time_since_epoch().count());
            ++distinct_;
        } else {
            ++duplicates_;
        }
    }

    std::uint32_t distinct() const { return distinct_; }
    std::uint32_t duplicates() const { return duplicates_; }
    Clock::time_point lastArrival() const {
        return Clock::time_point(Clock::duration(lastArrival_.load()));
    }

private:
    std::unique_ptr<std::atomic<std::uint32_t>[]> counts_;
    std::atomic<std::uint32_t> distinct_{0};
    std::atomic<std::uint32_t> duplicates_{0};
    std::atomic<Clock::rep> lastArrival_{0};
};

// Sends every message with at most kWindowFragments unacknowledged, then waits until nothing
// has arrived for kQuietEnd. Returns the time from the first send to the last arrival.
double deliverAll(kiv::TPackUdp& sender, std::uint16_t port, const Arrivals& arrivals) {
    std::vector<std::uint8_t> message(kMessageBytes, 0x33);
    const auto start = Clock::now();
    for (std::uint32_t index = 0; index < kMessages; ++index) {
        while (sender.pendingFragments() >= kWindowFragments) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        std::memcpy(message.data(), &index, sizeof index);
        sender.send(kLoopback, port, message);
    }
    std::uint32_t seen = arrivals.distinct();
    auto quietSince = Clock::now();
    while (seen < kMessages && Clock::now() - quietSince < kQuietEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (arrivals.distinct() != seen) {
            seen = arrivals.distinct();
            quietSince = Clock::now();
        }
    }
    return std::chrono::duration<double>(arrivals.lastArrival() - start).count();
}

void BM_DeliveryUnderLoss(benchmark::State& state) {
    const int dropPercent = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Arrivals arrivals;
        kiv::PollEventLoop loop;
        kiv::TPackUdp sender(loop);
        kiv::TPackUdp receiver(loop);
        receiver.OnReceive = [&](kiv::TPackUdp&, std::uint32_t,
                                 std::span<const std::uint8_t> message,
                                 std::uint16_t) { arrivals.onMessage(message); };
        receiver.socket().setReceiveBufferSize(1 << 20);
        sender.socket().setReceiveBufferSize(1 << 20);
        receiver.setActive(true);
        sender.setActive(true);
        kiv::testing::LossyRelay relay(receiver.boundPort(), {dropPercent, 0, 0}, 20260101);
        const kiv::LoopThread loopThread(loop);

        const double seconds = deliverAll(sender, relay.port(), arrivals);
        state.SetIterationTime(seconds);
        state.counters["delivered_ratio"] = static_cast<double>(arrivals.distinct()) / kMessages;
        state.counters["lost"] = kMessages - arrivals.distinct();
        state.counters["duplicates"] = arrivals.duplicates();
        state.counters["seconds"] = seconds;
        state.counters["relay_dropped"] = static_cast<double>(relay.dropped());
    }
}
BENCHMARK(BM_DeliveryUnderLoss)
    ->ArgName("drop_percent")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
