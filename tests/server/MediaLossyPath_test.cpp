// Publisher, media server and two receivers, each leg through its own lossy relay: the relay's
// requests to the publisher and the receivers' requests to the relay repair losses on both.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "media/kivMediaUdp.h"
#include "server/MediaServer.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/fakes/LossyRelay.h"
#include "tests/server/MediaTestAuthority.h"

namespace kiv {
namespace {

constexpr std::int32_t kPublisherKey = 111111111;
constexpr std::int32_t kWatcherKey = 222222222;
constexpr std::int32_t kPublisherId = 10001;
constexpr std::int32_t kWatcherId = 10002;
constexpr int kPackets = 10000;
constexpr std::size_t kAudioBytes = 416;
// Faster than real time, but no faster than the 200-packet rings still hold a packet when
// its second request comes, 600 ms of the loop after the loss.
constexpr int kPacketsPerStep = 25;
constexpr std::uint32_t kStepMs = 100;
constexpr std::uint32_t kInTimeMs = 1000;
// How long no stage may move before the clock does: longer than a busy machine keeps a
// thread off its core, most of the time.
constexpr int kQuietMs = 6;

struct Delivery {
    double inTime = 0;  // share of the packets that arrived within kInTimeMs
    double atAll = 0;
};

struct LossyRun {
    Delivery receivers[2];
    std::uint64_t dropped = 0;  // by the three relays
};

LossyRun streamThroughLoss(int dropPercent, std::uint32_t seed) {
    ManualEventLoop loop{1000};
    TableAuthority authority;
    authority.users = {{kPublisherKey, kPublisherId}, {kWatcherKey, kWatcherId}};
    authority.publishers = {kPublisherId};
    authority.watchers = {kWatcherId};
    // The stream runs 25 times faster than audio; the cap is not under test here.
    MediaServer server(loop, authority, 10000000);
    server.start(loopbackAddress(), 0, loopbackAddress());
    const testing::LossProfile profile{dropPercent, 2, 2, 0};
    testing::LossyRelay toServer(server.boundPort(), profile, seed);
    std::unique_ptr<testing::LossyRelay> toReceiver[2] = {
        std::make_unique<testing::LossyRelay>(server.boundPort(), profile, seed + 1),
        std::make_unique<testing::LossyRelay>(server.boundPort(), profile, seed + 2)};

    // Loop ticks at which each packet first reached each receiver; 0 for never.
    std::vector<std::atomic<Tick>> arrivedAt[2] = {std::vector<std::atomic<Tick>>(kPackets),
                                                   std::vector<std::atomic<Tick>>(kPackets)};
    std::vector<Tick> sentAt(kPackets);
    std::atomic<std::uint64_t> delivered{0};
    // Everything any stage has done so far: the relays, the server, the receivers.
    const auto totalPassed = [&] {
        const MediaServer::Statistics figures = server.statistics();
        return toServer.forwarded() + toServer.dropped() + toReceiver[0]->forwarded() +
               toReceiver[0]->dropped() + toReceiver[1]->forwarded() + toReceiver[1]->dropped() +
               figures.sent + figures.counters.duplicates + delivered;
    };
    // Waits until no stage has moved for a few milliseconds.
    const auto settle = [&] {
        std::uint64_t seen = totalPassed();
        for (int quiet = 0, rounds = 0; quiet < kQuietMs && rounds < 200; ++rounds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::uint64_t now = totalPassed();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    };
    const auto step = [&] {
        settle();
        loop.advance(kStepMs);
        settle();
    };

    TkivSendUDP sender(loop, std::string(deploy_defaults::kScrambleKey));
    sender.start(0, "0", kPublisherKey, toServer.port(), loopbackAddress());
    for (int i = 0; i < 400 && sender.state() != MediaClientState::Connected; ++i) step();
    EXPECT_EQ(sender.state(), MediaClientState::Connected);

    TkivRecvUDP receivers[2] = {TkivRecvUDP(loop, std::string(deploy_defaults::kScrambleKey)),
                                TkivRecvUDP(loop, std::string(deploy_defaults::kScrambleKey))};
    for (int r = 0; r < 2; ++r) {
        receivers[r].OnAVPack = [&loop, &delivered, &arrived = arrivedAt[r]](
                                    TkivRecvUDP&, std::uint8_t channel,
                                    std::span<const std::uint8_t> payload) {
            ++delivered;
            if (channel != kAudioChannel || payload.size() != kAudioBytes) return;
            std::uint32_t index = 0;
            std::memcpy(&index, payload.data(), sizeof index);
            Tick never = 0;
            if (index < arrived.size()) arrived[index].compare_exchange_strong(never, loop.tick());
        };
        // Each receiver is told the relay in front of it.
        server.setRelay(loopbackAddress(), toReceiver[r]->port());
        receivers[r].start(kPublisherId, "0", kWatcherKey, true, true, server.boundPort(),
                           loopbackAddress(), false);
        // A lost 1001 is sent again 30 s later.
        for (int i = 0; i < 400 && server.statistics().subscriptions < std::size_t(r + 1); ++i)
            step();
        EXPECT_EQ(server.statistics().subscriptions, std::size_t(r + 1));
    }

    std::vector<std::uint8_t> payload(kAudioBytes, 0x5A);
    for (std::uint32_t i = 0; i < kPackets; ++i) {
        std::memcpy(payload.data(), &i, sizeof i);
        sentAt[i] = loop.tick();
        sender.send(kAudioChannel, payload);
        if ((i + 1) % kPacketsPerStep == 0) step();
    }
    for (std::uint32_t elapsed = 0; elapsed <= kInTimeMs + kStepMs; elapsed += kStepMs) step();
    for (TkivRecvUDP& receiver : receivers) receiver.stop();
    sender.stop();

    LossyRun run;
    for (int r = 0; r < 2; ++r) {
        int inTime = 0, atAll = 0;
        for (int i = 0; i < kPackets; ++i) {
            const Tick at = arrivedAt[r][static_cast<std::size_t>(i)];
            if (at == 0) continue;
            ++atAll;
            if (ticksSince(at, sentAt[static_cast<std::size_t>(i)]) <= kInTimeMs) ++inTime;
        }
        run.receivers[r] = {double(inTime) / kPackets, double(atAll) / kPackets};
    }
    run.dropped = toServer.dropped() + toReceiver[0]->dropped() + toReceiver[1]->dropped();
    return run;
}

TEST(MediaLossyPath, AtFivePercentLossOnBothLegsNearlyEveryPacketArrivesWithinASecond) {
    const LossyRun run = streamThroughLoss(5, 20261218);
    for (const Delivery& delivery : run.receivers) {
        EXPECT_GE(delivery.inTime, 0.995) << "at all " << delivery.atAll;
        std::printf("5%% loss: %.2f%% in time, %.2f%% at all\n", 100 * delivery.inTime,
                    100 * delivery.atAll);
    }
    EXPECT_GT(run.dropped, 0u);
}

// Two requests per loss and leg leave about p(2p - p²)² of each leg unrepaired: near 2.6 % a leg
// at 20 %, about 5 % for both.
TEST(MediaLossyPath, AtTwentyPercentLossMostPacketsStillArrive) {
    const LossyRun run = streamThroughLoss(20, 20261219);
    for (const Delivery& delivery : run.receivers) {
        EXPECT_GE(delivery.inTime, 0.90) << "at all " << delivery.atAll;
        std::printf("20%% loss: %.2f%% in time, %.2f%% at all\n", 100 * delivery.inTime,
                    100 * delivery.atAll);
    }
}

}  // namespace
}  // namespace kiv
