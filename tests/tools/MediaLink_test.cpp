/*
 * Sends audio and video packets through a MediaLink on loopback and checks that only the audio
 * reaches the receiver. settle drives the clients' shared event loop, first until both are
 * connected and then, while packets are sent again and again, until one arrives.
 */
#include "tools/kivaudioloop/MediaLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "media/kivMediaUdp.h"
#include "protocol/MediaMessages.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the loop's posted tasks, calling `poke` between rounds, until `done` holds or a hang
// guard passes.
template <class Poke, class Predicate>
bool settle(ManualEventLoop& loop, Poke poke, Predicate done) {
    // A steady clock keeps the limit unaffected by changes to the system time. The condition is
    // tested first, so one that already holds returns without running the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop.runPending();
        poke();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MediaLink, RegistersBothClientsAndCarriesOnlyTheSubscribedChannel) {
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    ManualEventLoop loop;
    MediaLink link;
    // The mutex and the list are declared before the receiver, whose callback refers to them, so
    // they are destroyed after it.
    std::mutex mutex;
    std::vector<std::pair<std::uint8_t, Bytes>> arrived;  // guarded by mutex
    TkivSendUDP sender(loop, std::string(deploy_defaults::kScrambleKey));
    TkivRecvUDP receiver(loop, std::string(deploy_defaults::kScrambleKey));
    receiver.OnAVPack = [&](TkivRecvUDP&, std::uint8_t channel, std::span<const std::uint8_t> p) {
        std::lock_guard lock(mutex);
        // A span does not own its bytes, so they are copied before the callback returns.
        arrived.emplace_back(channel, Bytes(p.begin(), p.end()));
    };
    sender.start(0, "0", 1, link.port(), loopback);
    receiver.start(0, "0", 1, true, false, link.port(), loopback, false);
    ASSERT_TRUE(settle(
        loop, [] {},
        [&] {
            return sender.state() == MediaClientState::Connected && receiver.client()->connected();
        }));

    const Bytes audio = buildAudioPacket(0, 100, Bytes(402, 5));
    const auto received = [&] {
        std::lock_guard lock(mutex);
        return !arrived.empty();
    };
    // The subscription may still be on its way: send until the first packet comes through.
    ASSERT_TRUE(settle(
        loop,
        [&] {
            // Video goes out ahead of the audio in each round, so a link that let it through would
            // likely leave a video packet in the list.
            sender.send(kVideoChannel, Bytes(40, 1));
            sender.send(kAudioChannel, audio);
        },
        received));
    // Both clients are stopped before the lock is taken. Holding it here could deadlock if stop
    // waits for a callback that wants the same mutex.
    receiver.stop();
    sender.stop();
    std::lock_guard lock(mutex);
    for (const auto& [channel, payload] : arrived) {
        EXPECT_EQ(channel, kAudioChannel);
        EXPECT_EQ(payload, audio);
    }
    // Not an equality: a forwarded packet may be lost or still be on its way when the receiver
    // stops.
    EXPECT_GE(link.forwarded(), arrived.size());
}

}  // namespace
}  // namespace kiv
