#include "transport/uPackUdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/fakes/LossyRelay.h"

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
    writeFragmentHeader(datagram.data(), {packetId, messageId, total, offset,
                                          static_cast<std::uint16_t>(payload.size())});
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

// Waits (by default up to five seconds) for a condition that another thread makes true.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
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
        endpoint.send(kLoopback, receiver.boundPort(),
                      pattern(sizes[i], static_cast<std::uint8_t>(i)));
    }

    auto messages = received.waitForWithResends(sizes.size(), loop);
    ASSERT_EQ(messages.size(), sizes.size());
    std::sort(messages.begin(), messages.end(),
              [](const Bytes& a, const Bytes& b) { return a.size() < b.size(); });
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

    // Ids start anywhere and count up from there, each kind with its own wrap.
    const struct {
        int packetStep, messageStep;
        std::uint16_t total, offset, length;
    } expected[] = {{0, 0, 800, 0, 800}, {1, 1, 801, 0, 800}, {2, 1, 801, 800, 1}};
    std::optional<FragmentHeader> first;
    for (const auto& e : expected) {
        const auto datagram = peer.receive();
        ASSERT_TRUE(datagram);
        ASSERT_EQ(classify(datagram->bytes), DatagramKind::Fragment);
        const FragmentHeader header = readFragmentHeader(datagram->bytes);
        if (!first) first = header;
        auto packetId = static_cast<std::int32_t>(first->packetId);
        for (int step = 0; step < e.packetStep; ++step) packetId = nextPacketId(packetId);
        std::int32_t messageId = first->messageId;
        for (int step = 0; step < e.messageStep; ++step) messageId = nextMessageId(messageId);
        EXPECT_EQ(header.packetId, static_cast<std::uint32_t>(packetId));
        EXPECT_EQ(header.messageId, messageId);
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
    peer.sendTo(fragment(3, 2, 1200, 800, pattern(200, 0)),
                endpoint.boundPort());  // length disagrees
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
        EXPECT_EQ(peer.receive(0).has_value(), resentAt[step])
            << "at " << (step + 1) * 500 << " ms";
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
    endpoint.setPartialMessageBudget(TPackUdp::partialMessageCost(1000) * 5 / 2);
    const Bytes a = pattern(1000, 1), b = pattern(1000, 2), c = pattern(1000, 3);
    auto first = [](const Bytes& m) { return Bytes(m.begin(), m.begin() + 800); };
    auto rest = [](const Bytes& m) { return Bytes(m.begin() + 800, m.end()); };
    peer.sendTo(fragment(1, 1, 1000, 0, first(a)), endpoint.boundPort());
    peer.sendTo(fragment(2, 2, 1000, 0, first(b)), endpoint.boundPort());
    peer.sendTo(fragment(3, 3, 1000, 0, first(c)), endpoint.boundPort());         // pushes out a
    peer.sendTo(fragment(4, 4, 3000, 0, pattern(800, 4)), endpoint.boundPort());  // over budget
    syncWith(peer, 1);
    EXPECT_EQ(endpoint.partialMessages(), 2);
    EXPECT_EQ(endpoint.partialMessageBytes(), 2 * TPackUdp::partialMessageCost(1000));
    EXPECT_EQ(endpoint.partialEvictions(), 1u);

    peer.sendTo(fragment(5, 2, 1000, 800, rest(b)), endpoint.boundPort());
    peer.sendTo(fragment(6, 1, 1000, 800, rest(a)), endpoint.boundPort());
    syncWith(peer, 3);
    EXPECT_EQ(inbox.waitFor(3)[1], b);
    EXPECT_EQ(endpoint.partialMessages(), 2);  // c, and a's tail as a message of its own
    EXPECT_EQ(endpoint.partialEvictions(), 1u);
}

TEST_F(PackUdpTest, DeactivationForgetsPendingFragmentsAndRestartsTheIdsElsewhere) {
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    ASSERT_EQ(endpoint.pendingFragments(), 2);

    endpoint.setActive(false);
    EXPECT_EQ(endpoint.pendingFragments(), 0);
    endpoint.setActive(true);
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));

    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        const auto datagram = peer.receive();
        ASSERT_TRUE(datagram);
        ids.push_back(readFragmentHeader(datagram->bytes).packetId);
    }
    EXPECT_EQ(ids[1], static_cast<std::uint32_t>(nextPacketId(static_cast<std::int32_t>(ids[0]))));
    // A fresh start, not the old sequence going on (a 1 in 2^31 chance of failing).
    EXPECT_NE(ids[2], static_cast<std::uint32_t>(nextPacketId(static_cast<std::int32_t>(ids[1]))));
}

// Sends one message from a fresh TPackUdp on `port` to `to` and tells whether it arrived.
bool newLinkIsHeard(ManualEventLoop& loop, std::uint16_t port, TPackUdp& to, Inbox& inbox,
                    std::size_t inboxSizeAfter) {
    TPackUdp link(loop);
    link.setPort(port);
    link.setActive(true);
    link.send(kLoopback, to.boundPort(), bytesOf("login"));
    return inbox.waitForWithResends(inboxSizeAfter, loop).size() == inboxSizeAfter;
}

TEST_F(PackUdpTest, ANewLinkOnAPortAnotherLinkUsedAMomentAgoIsHeard) {
    std::uint16_t port = 0;
    {
        TPackUdp earlier(loop);
        earlier.setActive(true);
        port = earlier.boundPort();
        earlier.send(kLoopback, endpoint.boundPort(), bytesOf("login"));
        ASSERT_EQ(inbox.waitForWithResends(1, loop).size(), 1u);
    }
    // Each link starts its ids at a value of its own, so none of them is taken for a repeat of
    // the earlier link's fragments.
    for (std::size_t round = 2; round <= 4; ++round) {
        EXPECT_TRUE(newLinkIsHeard(loop, port, endpoint, inbox, round)) << "link " << round;
    }
}

TEST_F(PackUdpTest, AnAcknowledgementFromAnotherAddressDoesNotStopTheResends) {
    endpoint.send(kLoopback, peer.port(), pattern(10, 0));
    const auto sent = peer.receive();
    ASSERT_TRUE(sent);
    Bytes ack(kAckBytes);
    writeAck(ack.data(), readFragmentHeader(sent->bytes).packetId);

    LoopbackUdp forger;
    forger.sendTo(ack, endpoint.boundPort());
    syncWith(forger, 1);
    EXPECT_EQ(endpoint.pendingFragments(), 1);
    loop.advance(1000);
    const auto resent = peer.receive(0);
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->bytes, sent->bytes);

    peer.sendTo(ack, endpoint.boundPort());
    syncWith(peer, 2);
    EXPECT_EQ(endpoint.pendingFragments(), 0);
}

TEST_F(PackUdpTest, AForgottenPeerGetsNoMoreResendsAndTheOthersStillDo) {
    LoopbackUdp other;
    endpoint.send(kLoopback, peer.port(), pattern(10, 1));
    endpoint.send(kLoopback, peer.port(), pattern(1000, 2));
    endpoint.send(kLoopback, other.port(), pattern(10, 3));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer.receive(0));
    ASSERT_TRUE(other.receive(0));

    EXPECT_EQ(endpoint.forgetPeer(kLoopback, peer.port()), 3);
    EXPECT_EQ(endpoint.pendingFragments(), 1);
    loop.advance(1000);
    EXPECT_FALSE(peer.receive(0));
    EXPECT_TRUE(other.receive(0));
}

TEST_F(PackUdpTest, AThrowingOwnerDoesNotStopReception) {
    std::atomic<int> calls = 0;  // written on the receive thread, read here
    endpoint.setActive(false);
    endpoint.OnReceive = [&](TPackUdp&, std::uint32_t, std::span<const std::uint8_t>,
                             std::uint16_t) {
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
        Bytes message =
            pattern(static_cast<std::size_t>(1 + i * 97 % 3000), static_cast<std::uint8_t>(i));
        message[0] = static_cast<std::uint8_t>(i);  // every message distinct
        ++expected[message];
        client.send(kLoopback, relay.port(), message);
    }
    std::map<Bytes, int> arrived;
    for (const Bytes& message : received.waitForWithResends(expected.size(), loop))
        ++arrived[message];
    EXPECT_EQ(arrived, expected);
    EXPECT_GT(relay.dropped(), 0u);
}

// Many more fragments within one resend interval than a count-bounded duplicate memory holds:
// a resend after a lost acknowledgement comes back thousands of keys later, and must still be
// known. The schedule drops no datagram more than three times, so that every message can get
// through within its four sends and the count below is exact.
TEST(PackUdpUnderLoss, TenThousandMessagesArriveExactlyOnceThroughLossDuplicationAndReordering) {
    constexpr int kMessages = 10000;
    constexpr int kBurst = 100;
    ManualEventLoop loop;
    TPackUdp client(loop), server(loop);
    std::mutex mutex;
    std::vector<int> deliveries(kMessages, 0);
    std::atomic<int> delivered = 0;
    server.OnReceive = [&](TPackUdp&, std::uint32_t, std::span<const std::uint8_t> message,
                           std::uint16_t) {
        int index = 0;
        std::memcpy(&index, message.data(), sizeof index);
        std::lock_guard lock(mutex);
        ++deliveries.at(static_cast<std::size_t>(index));
        ++delivered;
    };
    // Room for a round of resends even when the receive threads are slow (a sanitizer build):
    // the kernel's own drops are not in the schedule's count.
    server.socket().setReceiveBufferSize(4 << 20);
    client.socket().setReceiveBufferSize(4 << 20);
    server.setActive(true);
    client.setActive(true);
    testing::LossyRelay relay(server.boundPort(), {10, 5, 25, 3}, 20261218);

    // In bursts the relay keeps up with, so that its socket overflows no more than the schedule
    // says; no resend is due before the loop moves.
    for (int index = 0; index < kMessages; ++index) {
        Bytes message(24, static_cast<std::uint8_t>(index));
        std::memcpy(message.data(), &index, sizeof index);
        client.send(kLoopback, relay.port(), message);
        if ((index + 1) % kBurst == 0) {
            ASSERT_TRUE(eventually(
                [&] { return relay.fromClient() >= static_cast<std::uint64_t>(index + 1); }));
        }
    }
    for (int round = 0; round < 16 && client.pendingFragments() > 0; ++round) {
        eventually([&] { return delivered >= kMessages; }, std::chrono::milliseconds(200));
        loop.advance(500);
    }
    EXPECT_EQ(client.pendingFragments(), 0);
    // A slow build (a sanitizer's) may still have copies queued in the relay.
    ASSERT_TRUE(eventually([&] { return delivered >= kMessages; }, std::chrono::seconds(60)))
        << delivered << " delivered";
    // The last resends may still be on their way: give a late duplicate the time to show.
    eventually([&] { return delivered > kMessages; }, std::chrono::milliseconds(300));

    std::lock_guard lock(mutex);
    const auto notOnce =
        std::count_if(deliveries.begin(), deliveries.end(), [](int n) { return n != 1; });
    EXPECT_EQ(notOnce, 0);
    EXPECT_EQ(delivered, kMessages);
    EXPECT_GT(relay.dropped(), 0u);
}

// Spoofed senders straight into the receive path, each its own address and port.
class PartialFloodTest : public ::testing::Test {
protected:
    PartialFloodTest() { flooded.setActive(true); }

    void firstFragments(int senders, std::uint16_t total, std::uint16_t length,
                        std::uint16_t messageId = 1, int firstSender = 0) {
        Bytes numbered = fragment(1, messageId, total, 0, pattern(length, 9));
        for (int i = firstSender; i < firstSender + senders; ++i) {
            writeFragmentHeader(numbered.data(),
                                {static_cast<std::uint32_t>(i + 1), messageId, total, 0, length});
            flooded.handleDatagram(0x0A000000u + static_cast<std::uint32_t>(i / 50000),
                                   static_cast<std::uint16_t>(1024 + i % 50000), numbered);
        }
    }

    ManualEventLoop loop;
    TPackUdp flooded{loop};
};

TEST_F(PartialFloodTest, AFloodFromManySendersStaysWithinTheBudgetCountingBookkeeping) {
    struct FloodCase {
        std::uint16_t total;
        std::uint16_t length;
        std::size_t budget;
    };
    const FloodCase cases[] = {
        {2, 1, std::size_t{1} << 20},  // tiny messages: the records are the cost
        {100, 10, std::size_t{1} << 20},
        {65535, 800, std::size_t{4} << 20},  // a 64 KiB buffer per sender
        {2, 1, 0},                           // no budget: the count cap still holds
    };
    for (const auto& c : cases) {
        TPackUdp endpoint(loop);
        endpoint.setPartialMessageBudget(c.budget);
        const Bytes payload = pattern(c.length, 3);
        Bytes datagram = fragment(1, 1, c.total, 0, payload);
        for (std::uint32_t i = 0; i < 30000; ++i) {
            writeFragmentHeader(datagram.data(), {i + 1, 1, c.total, 0, c.length});
            endpoint.handleDatagram(0x0A000000u + i / 50000,
                                    static_cast<std::uint16_t>(1024 + i % 50000), datagram);
        }
        const auto held = static_cast<std::size_t>(endpoint.partialMessages());
        EXPECT_GT(held, 0u) << c.total;
        EXPECT_LE(held, static_cast<std::size_t>(TPackUdp::kMaxPartialMessages)) << c.total;
        EXPECT_EQ(endpoint.partialMessageBytes(), held * TPackUdp::partialMessageCost(c.total))
            << c.total;
        // The charge is no less than the record and the buffer really take.
        EXPECT_GE(TPackUdp::partialMessageCost(c.total), c.total + 64u) << c.total;
        if (c.budget != 0) {
            EXPECT_LE(endpoint.partialMessageBytes(), c.budget) << c.total;
        }
    }
}

TEST_F(PartialFloodTest, EmptyFragmentsOfLongerMessagesKeepNothing) {
    firstFragments(1000, 65535, 0);
    EXPECT_EQ(flooded.partialMessages(), 0);
    EXPECT_EQ(flooded.partialMessageBytes(), 0u);
}

TEST_F(PartialFloodTest, OneSenderHoldsNoMoreThanItsCapAndItsNewestMessagesComplete) {
    Inbox inbox;
    flooded.setActive(false);
    inbox.attach(flooded);
    flooded.setActive(true);
    const int messages = 3 * TPackUdp::kMaxPartialsPerSender;
    std::uint32_t packetId = 1;
    for (int m = 1; m <= messages; ++m) {
        flooded.handleDatagram(
            kLoopback, 4000,
            fragment(packetId++, static_cast<std::uint16_t>(m), 1000, 0, pattern(800, 1)));
    }
    EXPECT_EQ(flooded.partialMessages(), TPackUdp::kMaxPartialsPerSender);
    EXPECT_EQ(flooded.partialEvictions(),
              static_cast<std::uint64_t>(messages - TPackUdp::kMaxPartialsPerSender));
    firstFragments(1, 1000, 800);  // another sender is not held back by this one
    EXPECT_EQ(flooded.partialMessages(), TPackUdp::kMaxPartialsPerSender + 1);

    const auto newest = static_cast<std::uint16_t>(messages);
    flooded.handleDatagram(kLoopback, 4000,
                           fragment(packetId++, newest, 1000, 800, pattern(200, 2)));
    const auto delivered = inbox.waitFor(1, std::chrono::milliseconds(0));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].size(), 1000u);
    flooded.handleDatagram(kLoopback, 4000, fragment(packetId++, 1, 1000, 800, pattern(200, 2)));
    EXPECT_EQ(inbox.waitFor(2, std::chrono::milliseconds(0)).size(), 1u);  // the first was dropped
}

// A full table of stale partial messages goes a batch per tick, never all in one call, and all
// of it within a few ticks of the lifetime.
TEST_F(PartialFloodTest, TheSweepDropsABoundedBatchPerTickAndAllStaleOnesInTime) {
    const int held = 3 * TPackUdp::kSweepBatch + 10;
    firstFragments(held, 1000, 800);
    ASSERT_EQ(flooded.partialMessages(), held);
    loop.advance(TPackUdp::kPartialMessageLifetimeMs);
    EXPECT_EQ(flooded.partialMessages(), held);

    int before = held;
    int ticks = 0;
    while (flooded.partialMessages() > 0 && ticks < 10) {
        loop.advance(TPackUdp::kResendIntervalMs);
        ++ticks;
        EXPECT_GE(flooded.partialMessages(), before - TPackUdp::kSweepBatch) << ticks;
        before = flooded.partialMessages();
    }
    EXPECT_EQ(flooded.partialMessages(), 0);
    EXPECT_EQ(ticks, (held + TPackUdp::kSweepBatch - 1) / TPackUdp::kSweepBatch);
}

TEST_F(PartialFloodTest, TheSweepLeavesYoungerPartialMessagesAlone) {
    firstFragments(10, 1000, 800);
    loop.advance(TPackUdp::kPartialMessageLifetimeMs / 2);
    firstFragments(10, 1000, 800, 2, 100);
    loop.advance(TPackUdp::kPartialMessageLifetimeMs / 2 + 2 * TPackUdp::kResendIntervalMs);
    EXPECT_EQ(flooded.partialMessages(), 10);
}

}  // namespace
}  // namespace kiv
