#include "transport/uPackUdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "tests/fakes/LossyRelay.h"
#include "tests/fakes/LoopbackUdp.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace packudp;

const std::uint32_t kLoopback = loopbackAddress();

Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

Bytes fragment(std::uint32_t packetId, std::uint16_t messageId, std::uint16_t total,
               std::uint16_t offset, const Bytes& payload) {
    Bytes datagram(kFragmentHeaderBytes + payload.size());
    writeFragmentHeader(datagram.data(),
                        {packetId, messageId, total, offset, static_cast<std::uint16_t>(payload.size())});
    std::copy(payload.begin(), payload.end(), datagram.begin() + kFragmentHeaderBytes);
    return datagram;
}

// Collects what an endpoint hands to its owner, from the receive thread.
class Inbox {
public:
    void attach(TPackUdp& endpoint) {
        endpoint.OnReceive = [this](TPackUdp&, std::uint32_t, std::span<const std::uint8_t> message,
                                    std::uint16_t) {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(message.begin(), message.end());
            changed_.notify_all();
        };
    }

    // Waits until `count` messages have arrived or the time is up; returns all of them.
    std::vector<Bytes> waitFor(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
        return messages_;
    }

    // Lets the sender's resend timer run until `count` messages are in: a burst can overflow
    // the receiver's 8 KiB socket buffer, and then resends fill the gaps.
    std::vector<Bytes> waitForWithResends(std::size_t count, ManualEventLoop& senderLoop) {
        for (int round = 0; round < 12 && waitFor(0).size() < count; ++round) {
            waitFor(count, std::chrono::milliseconds(200));
            senderLoop.advance(500);
        }
        return waitFor(count);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Bytes> messages_;
};

// Waits (up to five seconds) for a condition that another thread makes true.
template <class Predicate>
bool eventually(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class PackUdpTest : public ::testing::Test {
protected:
    void SetUp() override {
        inbox.attach(endpoint);
        endpoint.setActive(true);
    }

    // Raw datagrams are handed on in arrival order, so once this one is in the inbox every
    // datagram the peer sent before it has been handled.
    void syncWith(const LoopbackUdp& sender, std::size_t inboxSizeAfter) {
        sender.sendTo(bytesOf("sync"), endpoint.boundPort());
        ASSERT_EQ(inbox.waitFor(inboxSizeAfter).size(), inboxSizeAfter);
    }

    ManualEventLoop loop;
    TPackUdp endpoint{loop};
    Inbox inbox;
    LoopbackUdp peer;
};

TEST_F(PackUdpTest, MessagesOfEverySizeArriveWholeBetweenTwoEndpoints) {
    TPackUdp receiver(loop);
    Inbox received;
    received.attach(receiver);
    receiver.socket().setReceiveBufferSize(1 << 20);  // room for a whole 64 KiB burst
    receiver.setActive(true);
    const std::vector<std::size_t> sizes{1, 799, 800, 801, 1600, 5000, 65535};

    for (std::size_t i = 0; i < sizes.size(); ++i) {
        endpoint.send(kLoopback, receiver.boundPort(), pattern(sizes[i], static_cast<std::uint8_t>(i)));
    }

    auto messages = received.waitForWithResends(sizes.size(), loop);
    ASSERT_EQ(messages.size(), sizes.size());
    std::sort(messages.begin(), messages.end(), [](const Bytes& a, const Bytes& b) { return a.size() < b.size(); });
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(messages[i], pattern(sizes[i], static_cast<std::uint8_t>(i))) << sizes[i];
    }
    // A lost acknowledgement is made good by the next resend of its fragment.
    for (int round = 0; round < 8 && endpoint.pendingFragments() > 0; ++round) {
        eventually([&] { return endpoint.pendingFragments() == 0; });
        loop.advance(500);
    }
    EXPECT_EQ(endpoint.pendingFragments(), 0);
    EXPECT_EQ(receiver.partialMessages(), 0);
}

TEST_F(PackUdpTest, AnEmptyMessageSendsNothing) {
    endpoint.send(kLoopback, peer.port(), {});
    EXPECT_EQ(endpoint.pendingFragments(), 0);
    EXPECT_FALSE(peer.receive(0));
}

TEST_F(PackUdpTest, Cuts800BytesIntoOneFragmentAnd801IntoTwo) {
    endpoint.send(kLoopback, peer.port(), pattern(800, 1));
    endpoint.send(kLoopback, peer.port(), pattern(801, 2));

    const struct {
        std::uint32_t packetId;
        std::uint16_t messageId, total, offset, length;
    } expected[] = {{1, 1, 800, 0, 800}, {2, 2, 801, 0, 800}, {3, 2, 801, 800, 1}};
    for (const auto& e : expected) {
        const auto datagram = peer.receive();
        ASSERT_TRUE(datagram);
        ASSERT_EQ(classify(datagram->bytes), DatagramKind::Fragment);
        const FragmentHeader header = readFragmentHeader(datagram->bytes);
        EXPECT_EQ(header.packetId, e.packetId);
        EXPECT_EQ(header.messageId, e.messageId);
        EXPECT_EQ(header.totalLength, e.total);
        EXPECT_EQ(header.offset, e.offset);
        EXPECT_EQ(header.length, e.length);
    }
    EXPECT_EQ(endpoint.pendingFragments(), 3);
}

TEST_F(PackUdpTest, RawDatagramsReachTheOwnerUnchanged) {
    const std::vector<Bytes> raws{{1, 2, 3, 4, 5}, {0xFE, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 9, 9}};
    for (const Bytes& raw : raws) peer.sendTo(raw, endpoint.boundPort());
    EXPECT_EQ(inbox.waitFor(2), raws);
}

TEST_F(PackUdpTest, ADuplicateIsAcknowledgedAgainButDeliveredOnce) {
    const Bytes datagram = fragment(41, 1, 3, 0, {7, 8, 9});
    peer.sendTo(datagram, endpoint.boundPort());
    peer.sendTo(datagram, endpoint.boundPort());

    for (int ack = 0; ack < 2; ++ack) {
        const auto answer = peer.receive();
        ASSERT_TRUE(answer);
        ASSERT_EQ(classify(answer->bytes), DatagramKind::Ack);
        EXPECT_EQ(readAckPacketId(answer->bytes), 41u);
    }
    syncWith(peer, 2);
    EXPECT_EQ(inbox.waitFor(2)[0], (Bytes{7, 8, 9}));
}

TEST_F(PackUdpTest, AMalformedFragmentIsNeitherAcknowledgedNorDelivered) {
    Bytes malformed = fragment(5, 1, 3, 0, {1, 2, 3});
    malformed.pop_back();
    peer.sendTo(malformed, endpoint.boundPort());
    peer.sendTo(fragment(6, 2, 1, 0, {4}), endpoint.boundPort());

    const auto answer = peer.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(readAckPacketId(answer->bytes), 6u);
    EXPECT_EQ(inbox.waitFor(1)[0], Bytes{4});
}

TEST_F(PackUdpTest, ReassemblesOutOfOrderAndInterleavedMessagesFromOneSender) {
    const Bytes first = pattern(2000, 10), second = pattern(1000, 20);
    auto piece = [](const Bytes& message, std::size_t offset, std::size_t length) {
        return Bytes(message.begin() + offset, message.begin() + offset + length);
    };
    peer.sendTo(fragment(3, 1, 2000, 1600, piece(first, 1600, 400)), endpoint.boundPort());
    peer.sendTo(fragment(5, 2, 1000, 800, piece(second, 800, 200)), endpoint.boundPort());
    peer.sendTo(fragment(1, 1, 2000, 0, piece(first, 0, 800)), endpoint.boundPort());
    peer.sendTo(fragment(4, 2, 1000, 0, piece(second, 0, 800)), endpoint.boundPort());
    peer.sendTo(fragment(2, 1, 2000, 800, piece(first, 800, 800)), endpoint.boundPort());

    const auto messages = inbox.waitFor(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], second);
    EXPECT_EQ(messages[1], first);
    EXPECT_EQ(endpoint.partialMessages(), 0);
}

TEST_F(PackUdpTest, FragmentsThatDoNotFitTheirMessageAreDropped) {
    peer.sendTo(fragment(1, 1, 1000, 900, pattern(200, 0)), endpoint.boundPort());  // past the end
    peer.sendTo(fragment(2, 2, 1000, 0, pattern(800, 0)), endpoint.boundPort());
    peer.sendTo(fragment(3, 2, 1200, 800, pattern(200, 0)), endpoint.boundPort());  // length disagrees
    syncWith(peer, 1);
    EXPECT_EQ(endpoint.partialMessages(), 1);
}

TEST_F(PackUdpTest, AnUnacknowledgedFragmentIsSentExactlyFourTimes) {
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    ASSERT_TRUE(peer.receive());

    // Resends once more than 700, 900 and 1100 ms have passed, checked every 500 ms.
    const std::vector<bool> resentAt{false, true, false, true, false, false, true, false, false};
    for (std::size_t step = 0; step < resentAt.size(); ++step) {
        loop.advance(500);
        EXPECT_EQ(peer.receive(0).has_value(), resentAt[step]) << "at " << (step + 1) * 500 << " ms";
    }
    EXPECT_EQ(endpoint.pendingFragments(), 0);
}

TEST_F(PackUdpTest, OnlyAnExactAcknowledgementOfAPendingFragmentClearsIt) {
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    const auto sent = peer.receive();
    ASSERT_TRUE(sent);
    const std::uint32_t packetId = readFragmentHeader(sent->bytes).packetId;

    Bytes ack(kAckBytes);
    writeAck(ack.data(), packetId);
    Bytes longAck = ack;
    longAck.push_back(0);
    Bytes otherAck(kAckBytes);
    writeAck(otherAck.data(), packetId + 1);
    peer.sendTo(longAck, endpoint.boundPort());
    peer.sendTo(otherAck, endpoint.boundPort());
    syncWith(peer, 1);
    EXPECT_EQ(endpoint.pendingFragments(), 1);

    peer.sendTo(ack, endpoint.boundPort());
    syncWith(peer, 2);
    EXPECT_EQ(endpoint.pendingFragments(), 0);
}

TEST_F(PackUdpTest, APartialMessageIsFreedWithinTenMinutesAndOneSweep) {
    peer.sendTo(fragment(1, 1, 1000, 0, pattern(800, 0)), endpoint.boundPort());
    syncWith(peer, 1);
    ASSERT_EQ(endpoint.partialMessages(), 1);

    loop.advance(600000);
    EXPECT_EQ(endpoint.partialMessages(), 1);  // not older than ten minutes yet
    loop.advance(30000);
    EXPECT_EQ(endpoint.partialMessages(), 0);
}

TEST_F(PackUdpTest, ABudgetDropsTheOldestPartialMessageFirst) {
    endpoint.setPartialMessageBudget(2500);
    const Bytes a = pattern(1000, 1), b = pattern(1000, 2), c = pattern(1000, 3);
    auto first = [](const Bytes& m) { return Bytes(m.begin(), m.begin() + 800); };
    auto rest = [](const Bytes& m) { return Bytes(m.begin() + 800, m.end()); };
    peer.sendTo(fragment(1, 1, 1000, 0, first(a)), endpoint.boundPort());
    peer.sendTo(fragment(2, 2, 1000, 0, first(b)), endpoint.boundPort());
    peer.sendTo(fragment(3, 3, 1000, 0, first(c)), endpoint.boundPort());  // pushes out a
    peer.sendTo(fragment(4, 4, 3000, 0, pattern(800, 4)), endpoint.boundPort());  // over budget
    syncWith(peer, 1);
    EXPECT_EQ(endpoint.partialMessages(), 2);
    EXPECT_EQ(endpoint.partialMessageBytes(), 2000u);
    EXPECT_EQ(endpoint.partialEvictions(), 1u);

    peer.sendTo(fragment(5, 2, 1000, 800, rest(b)), endpoint.boundPort());
    peer.sendTo(fragment(6, 1, 1000, 800, rest(a)), endpoint.boundPort());
    syncWith(peer, 3);
    EXPECT_EQ(inbox.waitFor(3)[1], b);
    EXPECT_EQ(endpoint.partialMessages(), 2);  // c, and a's tail as a message of its own
    EXPECT_EQ(endpoint.partialEvictions(), 1u);
}

TEST_F(PackUdpTest, DeactivationForgetsPendingFragmentsAndRestartsTheIds) {
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    ASSERT_EQ(endpoint.pendingFragments(), 2);

    endpoint.setActive(false);
    EXPECT_EQ(endpoint.pendingFragments(), 0);
    endpoint.setActive(true);
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));

    std::optional<Datagram> last;
    for (int i = 0; i < 3; ++i) last = peer.receive();
    ASSERT_TRUE(last);
    EXPECT_EQ(readFragmentHeader(last->bytes).packetId, 1u);
    EXPECT_EQ(readFragmentHeader(last->bytes).messageId, 1);
}

TEST_F(PackUdpTest, AThrowingOwnerDoesNotStopReception) {
    std::atomic<int> calls = 0;  // counted on the receive thread
    endpoint.setActive(false);
    endpoint.OnReceive = [&](TPackUdp&, std::uint32_t, std::span<const std::uint8_t>, std::uint16_t) {
        if (++calls == 1) throw std::runtime_error("owner failed");
    };
    endpoint.setActive(true);
    peer.sendTo(bytesOf("one"), endpoint.boundPort());
    peer.sendTo(bytesOf("two"), endpoint.boundPort());
    EXPECT_TRUE(eventually([&] { return endpoint.handlerFailures() == 1; }));
    EXPECT_TRUE(eventually([&] { return calls == 2; }));
}

TEST(PackUdpUnderLoss, EveryMessageArrivesOnceThroughALossyRelay) {
    ManualEventLoop loop;
    TPackUdp client(loop), server(loop);
    Inbox received;
    received.attach(server);
    server.setActive(true);
    client.setActive(true);
    testing::LossyRelay relay(server.boundPort(), {5, 10, 10}, 20261217);

    std::map<Bytes, int> expected;
    for (int i = 0; i < 40; ++i) {
        Bytes message = pattern(static_cast<std::size_t>(1 + i * 97 % 3000), static_cast<std::uint8_t>(i));
        message[0] = static_cast<std::uint8_t>(i);  // every message distinct
        ++expected[message];
        client.send(kLoopback, relay.port(), message);
    }
    std::map<Bytes, int> arrived;
    for (const Bytes& message : received.waitForWithResends(expected.size(), loop)) ++arrived[message];
    EXPECT_EQ(arrived, expected);
    EXPECT_GT(relay.dropped(), 0u);
}

}  // namespace
}  // namespace kiv
