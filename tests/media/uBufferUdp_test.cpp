/*
 * Exercises the UDP endpoint over real loopback sockets, against packets built by hand and finally
 * against a second endpoint behind a lossy relay. Incoming media reaches OnData and other
 * datagrams OnReceive, both on the receive thread, and inboxes hand them to the test thread. Gaps
 * in a channel's numbers become loss entries, and a timer on the manual loop turns these into
 * resend requests. The tests prove that something did not happen by sending a later marker packet
 * and checking that nothing arrived before it.
 */
#include "media/uBufferUdp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/fakes/LossyRelay.h"
#include "tests/media/MediaTestSupport.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kLoopback = loopbackAddress();

// Data packet and resend request laid out by hand, as a far endpoint would send them.
Bytes dataPacket(std::uint32_t sequence, std::uint8_t channel, const std::string& payload) {
    // The header takes 11 bytes: four fixed ones, the sequence, a two-byte payload length and the
    // channel, with the low byte first. A length of 2037 is stored as 0xF5, 0x07.
    Bytes b(11 + payload.size());
    for (int i = 0; i < 4; ++i) b[i] = (0xF1234567u >> (8 * i)) & 0xFF;
    for (int i = 0; i < 4; ++i) b[4 + i] = (sequence >> (8 * i)) & 0xFF;
    b[8] = payload.size() & 0xFF;
    b[9] = (payload.size() >> 8) & 0xFF;
    b[10] = channel;
    std::copy(payload.begin(), payload.end(), b.begin() + 11);
    return b;
}

Bytes resendRequest(std::uint32_t sequence, std::uint8_t channel) {
    // A request has nine bytes and no length field; its exact size is part of what makes it a
    // request.
    Bytes b(9);
    for (int i = 0; i < 4; ++i) b[i] = (0xF7654321u >> (8 * i)) & 0xFF;
    for (int i = 0; i < 4; ++i) b[4 + i] = (sequence >> (8 * i)) & 0xFF;
    b[8] = channel;
    return b;
}

std::uint32_t sequenceOf(const Bytes& datagram) {
    // The top byte is widened to unsigned before the shift, because shifting an int that far could
    // reach the sign bit.
    return datagram[4] | datagram[5] << 8 | datagram[6] << 16 | std::uint32_t(datagram[7]) << 24;
}

// An active endpoint on loopback with a far peer; OnData and OnReceive land in inboxes.
class BufferUdpTest : public ::testing::Test {
protected:
    // Both handlers are in place before activation, since the receive thread may call them from
    // then on.
    BufferUdpTest() {
        endpoint.OnData = [this](std::uint32_t a, std::uint16_t p,
                                 std::span<const std::uint8_t> b) { data.add(a, p, b); };
        endpoint.OnReceive = [this](std::uint32_t a, std::uint16_t p,
                                    std::span<const std::uint8_t> b) { other.add(a, p, b); };
        endpoint.setActive(true);
    }

    void fromPeer(const Bytes& bytes) { peer.sendTo(bytes, endpoint.boundPort()); }
    // Sends a packet and waits until the endpoint has delivered it.
    void deliver(std::uint32_t sequence, std::uint8_t channel = 2, const std::string& p = "x") {
        fromPeer(dataPacket(sequence, channel, p));
        // Takes the oldest waiting datagram, so anything delivered unexpectedly before this one
        // fails the sequence check. The assertions only leave this helper; the calling test runs
        // on.
        const auto got = data.next();
        ASSERT_TRUE(got);
        ASSERT_EQ(sequenceOf(got->bytes), sequence);
    }
    // Everything the endpoint sent the peer so far.
    std::vector<Bytes> peerReceived() {
        // A wait of 0 takes what is already there, so this is also used to show that nothing was
        // sent.
        std::vector<Bytes> all;
        while (auto d = peer.receive(0)) all.push_back(d->bytes);
        return all;
    }

    // endpoint is declared last and so destroyed first, while the loop and the inboxes its
    // handlers use are still alive.
    ManualEventLoop loop{1000};
    MediaInbox data;
    MediaInbox other;
    LoopbackUdp peer;
    TBufferUDP endpoint{loop};
};

TEST_F(BufferUdpTest, SendingNumbersEachChannelAndRefusesWhatDoesNotFit) {
    EXPECT_TRUE(endpoint.sendData(2, kLoopback, peer.port(), bytesOf("abc")));
    EXPECT_TRUE(endpoint.sendData(2, kLoopback, peer.port(), bytesOf("de")));
    EXPECT_TRUE(endpoint.sendData(1, kLoopback, peer.port(), {}));
    const Bytes largest(endpoint.maxPayload(), 0x5A);
    // The 11 header bytes and 2037 of payload make a datagram of 2048 bytes.
    EXPECT_EQ(endpoint.maxPayload(), 2037u);
    EXPECT_TRUE(endpoint.sendData(32, kLoopback, peer.port(), largest));
    // Refused for one byte too many, and the channels just outside 1..32 are refused as well. None
    // of these sends may appear at the peer.
    EXPECT_FALSE(endpoint.sendData(2, kLoopback, peer.port(), Bytes(2038)));
    EXPECT_FALSE(endpoint.sendData(0, kLoopback, peer.port(), bytesOf("a")));
    EXPECT_FALSE(endpoint.sendData(33, kLoopback, peer.port(), bytesOf("a")));

    // Built with an empty payload first, so the length bytes have to be filled in by hand before
    // the payload is appended.
    Bytes expectedLargest = dataPacket(0, 32, "");
    expectedLargest[8] = 2037 & 0xFF;
    expectedLargest[9] = 2037 >> 8;
    expectedLargest.insert(expectedLargest.end(), largest.begin(), largest.end());
    const std::vector<Bytes> expected = {dataPacket(0, 2, "abc"), dataPacket(1, 2, "de"),
                                         dataPacket(0, 1, ""), expectedLargest};
    EXPECT_EQ(peerReceived(), expected);
    EXPECT_TRUE(endpoint.channelState(2).hasRing);
    EXPECT_FALSE(endpoint.channelState(3).hasRing);  // rings only where something was sent
    // The refused 2038-byte send on this channel took no number; otherwise the receiver would see
    // a gap that nobody could fill.
    EXPECT_EQ(endpoint.channelState(2).nextSend, 2u);
}

TEST_F(BufferUdpTest, TheNumberAfterTheLastIsZero) {
    // 0xFFFFFFFA is the last number in use. The five values above it are skipped, so a plain
    // 32-bit overflow would be wrong here.
    endpoint.setNextSequence(2, 0xFFFFFFF9u);
    for (int i = 0; i < 3; ++i) endpoint.sendData(2, kLoopback, peer.port(), bytesOf("w"));
    const auto sent = peerReceived();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sequenceOf(sent[0]), 0xFFFFFFF9u);
    EXPECT_EQ(sequenceOf(sent[1]), 0xFFFFFFFAu);
    EXPECT_EQ(sequenceOf(sent[2]), 0u);
}

TEST_F(BufferUdpTest, AFarFirstPacketBecomesTheBaseWithoutLosses) {
    // Counting starts at 0, and a jump this large is taken as a restart: 999999 loss entries would
    // make no sense.
    deliver(1000000);
    EXPECT_EQ(endpoint.channelState(2).highest, 1000000u);
    EXPECT_EQ(endpoint.channelState(2).openLosses, 0u);
    // The data event gets the whole datagram with its source.
    fromPeer(dataPacket(1000001, 2, "payload"));
    const auto got = data.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, dataPacket(1000001, 2, "payload"));
    EXPECT_EQ(got->port, peer.port());
    EXPECT_EQ(got->address, kLoopback);
}

TEST_F(BufferUdpTest, JumpRuleAtThreeHundred) {
    struct Case {
        std::int64_t offset;  // from the highest number, 1000
        std::size_t openLosses;
        std::uint32_t highest;
    };
    // A jump of 300 opens 1001..1299, which is 299 entries. From 301 on, in either direction, the
    // new number simply becomes the highest.
    const Case cases[] = {
        {300, 299, 1300},  // losses for everything in between
        {301, 0, 1301},    // taken as a restart
        {-300, 0, 1000},   // an old packet: delivered, nothing changes
        {-301, 0, 699},    // a restart backwards
    };
    for (const Case& c : cases) {
        // Switching off and on sets the highest number back to 0, so 1000 is again a base without
        // losses in each case.
        endpoint.setActive(false);
        endpoint.setActive(true);
        deliver(1000);
        ASSERT_EQ(endpoint.channelState(2).highest, 1000u);
        deliver(static_cast<std::uint32_t>(1000 + c.offset));
        EXPECT_EQ(endpoint.channelState(2).openLosses, c.openLosses) << c.offset;
        EXPECT_EQ(endpoint.channelState(2).highest, c.highest) << c.offset;
    }
}

TEST_F(BufferUdpTest, ALatePacketFreesItsLossEntryAndIsDeliveredOnce) {
    deliver(5000);
    // Leaves 5001 and 5002 open; the number that just arrived is not a loss.
    deliver(5003);
    EXPECT_TRUE(endpoint.lossOpen(2, 5001));
    EXPECT_TRUE(endpoint.lossOpen(2, 5002));
    deliver(5002);
    EXPECT_FALSE(endpoint.lossOpen(2, 5002));
    EXPECT_TRUE(endpoint.lossOpen(2, 5001));
    EXPECT_EQ(endpoint.channelState(2).openLosses, 1u);
    EXPECT_EQ(endpoint.channelState(2).highest, 5003u);
    deliver(7, 3);  // marker on another channel: nothing else came up before it
    EXPECT_EQ(data.waiting(), 0u);
}

TEST_F(BufferUdpTest, EachLossIsAskedForTwiceAtLeast500msApart) {
    deliver(1100);  // far from 0: the base, no losses
    deliver(1103);
    // The timer sends the requests, so nothing goes out until the loop's time moves. They come in
    // sequence order, one for each open entry.
    loop.advance(100);
    auto requests = peerReceived();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], resendRequest(1101, 2));
    EXPECT_EQ(requests[1], resendRequest(1102, 2));

    loop.advance(500);  // exactly 500 ms after the first request: not yet
    EXPECT_TRUE(peerReceived().empty());
    // The loop started at 1000, so the first requests went out at 1100. 1600 is not yet past the
    // 500 ms, and 1700 is.
    loop.advance(100);
    requests = peerReceived();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], resendRequest(1101, 2));
    EXPECT_EQ(endpoint.channelState(2).openLosses, 0u);  // given up after the second

    loop.advance(2000);
    EXPECT_TRUE(peerReceived().empty());
    deliver(1101);  // a late answer is still delivered
}

TEST_F(BufferUdpTest, AChannelSilentForThreeMinutesIsSkippedUntilDataComesAgain) {
    deliver(1100);
    deliver(1102);
    loop.spend(180000);
    loop.advance(100);
    EXPECT_TRUE(peerReceived().empty());
    // A silent channel keeps its entries. They are passed over and not given up, so the next
    // packet brings the requests back.
    EXPECT_TRUE(endpoint.lossOpen(2, 1101));
    deliver(1103);
    loop.advance(100);
    // 1103 follows 1102 directly and adds no loss, so the one request is for the old gap.
    EXPECT_EQ(peerReceived(), std::vector<Bytes>{resendRequest(1101, 2)});
}

TEST_F(BufferUdpTest, ResendRequestsAreAnsweredFromTheRingOnly) {
    for (int i = 0; i < 250; ++i)
        endpoint.sendData(2, kLoopback, peer.port(), bytesOf("p" + std::to_string(i)));
    // Takes the original packets off the peer's socket, so what it receives later can only be an
    // answer.
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(peer.receive());

    // The ring holds 200 packets: after 250 sends, 50..249 can be repeated and 0..49 are gone.
    fromPeer(resendRequest(10, 2));   // overwritten by 210
    fromPeer(resendRequest(250, 2));  // not sent yet
    fromPeer(resendRequest(100, 3));  // nothing sent on that channel
    fromPeer(resendRequest(100, 33));
    fromPeer(resendRequest(100, 2));
    const auto answer = peer.receive();
    ASSERT_TRUE(answer);
    // Requests are handled in the order they arrive, so an answer for 100 coming first shows that
    // the four before it were met with silence.
    EXPECT_EQ(answer->bytes, dataPacket(100, 2, "p100"));
    fromPeer(resendRequest(249, 2));
    const auto last = peer.receive();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bytes, dataPacket(249, 2, "p249"));
    EXPECT_FALSE(peer.receive(0));
    // Requests that cannot be answered are still used up and do not surface as foreign datagrams.
    EXPECT_EQ(other.waiting(), 0u);
}

TEST_F(BufferUdpTest, ElevenOwnPacketsInARowDropTenAndRestartOnTheEleventh) {
    // The endpoint sends to its own port. Numbers 0..9 are dropped as its own, and the eleventh,
    // number 10, is delivered after the restart.
    for (int i = 0; i < 11; ++i)
        endpoint.sendData(2, kLoopback, endpoint.boundPort(), bytesOf("own"));
    const auto got = data.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(sequenceOf(got->bytes), 10u);
    EXPECT_EQ(endpoint.ownPacketsDropped(), 10u);
    EXPECT_EQ(endpoint.channelState(2).highest, 10u);
    // The restart zeroed the ring: the old numbers are no longer ours to resend.
    fromPeer(resendRequest(3, 2));
    // Channel 4 serves as the marker: once this packet is through, the request before it has been
    // dealt with, so the missing answer is final.
    deliver(9, 4);
    EXPECT_FALSE(peer.receive(0));
}

TEST_F(BufferUdpTest, AForeignPacketBetweenOwnOnesStartsTheCountAgain) {
    // Six and six make twelve, so a count that ran on would reach eleven and deliver one. The
    // peer's packet between them keeps both runs short, and all twelve are dropped.
    for (int i = 0; i < 6; ++i)
        endpoint.sendData(2, kLoopback, endpoint.boundPort(), bytesOf("own"));
    deliver(500, 3);
    for (int i = 0; i < 6; ++i)
        endpoint.sendData(2, kLoopback, endpoint.boundPort(), bytesOf("own"));
    deliver(501, 3);
    EXPECT_EQ(endpoint.ownPacketsDropped(), 12u);
    EXPECT_EQ(data.waiting(), 0u);
}

TEST_F(BufferUdpTest, WhatIsNotMediaGoesToOnReceive) {
    // The length field still says three while two bytes follow, so the size does not match the
    // header and the datagram is not taken as data.
    Bytes cut = dataPacket(1, 2, "abc");
    cut.pop_back();
    // Ten bytes where a request has exactly nine.
    Bytes longRequest = resendRequest(1, 2);
    longRequest.push_back(0);
    const std::vector<Bytes> passedOn = {bytesOf("hi"), bytesOf("hello"), cut, longRequest};
    for (const Bytes& b : passedOn) fromPeer(b);
    for (const Bytes& b : passedOn) {
        const auto got = other.next();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->bytes, b);
    }
    // Well-formed but outside 1..32: neither delivered nor passed on.
    fromPeer(dataPacket(1, 0, "a"));
    fromPeer(dataPacket(1, 33, "a"));
    // The marker: when it is delivered, the two packets before it have been looked at and
    // discarded.
    deliver(1, 2);
    EXPECT_EQ(other.waiting(), 0u);
    EXPECT_EQ(data.waiting(), 0u);
}

TEST_F(BufferUdpTest, ActivationResetsCountersAndLossesButKeepsRings) {
    endpoint.sendData(2, kLoopback, peer.port(), bytesOf("a"));
    deliver(1100);
    deliver(1110);
    // The jump from 1100 to 1110 leaves 1101..1109 open, nine entries.
    ASSERT_EQ(endpoint.channelState(2).openLosses, 9u);
    endpoint.setActive(false);
    endpoint.setActive(true);
    const auto state = endpoint.channelState(2);
    EXPECT_EQ(state.nextSend, 0u);
    EXPECT_EQ(state.highest, 0u);
    EXPECT_EQ(state.openLosses, 0u);
    EXPECT_TRUE(state.hasRing);
    // Ample time for requests if a loss entry had survived the restart.
    loop.advance(1000);
    EXPECT_EQ(peerReceived().size(), 1u);  // the one data packet; no requests
}

TEST_F(BufferUdpTest, NoDataEventAfterDeactivationReturns) {
    // Atomic because the handler changes them on the receive thread while the test thread reads
    // and sets them.
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    std::atomic<int> delivered{0};
    // The handler is swapped while the endpoint is inactive, so the receive thread cannot be
    // calling the old one meanwhile.
    endpoint.setActive(false);
    endpoint.OnData = [&](std::uint32_t a, std::uint16_t p, std::span<const std::uint8_t> b) {
        ++delivered;
        if (stopped) ++late;
        // One packet is enough to tell the test that delivery has begun; the others are only
        // counted.
        if (delivered == 1) data.add(a, p, b);
    };
    endpoint.setActive(true);
    // A long burst makes it likely that the receive thread is in the middle of delivering when the
    // endpoint is switched off.
    for (std::uint32_t i = 0; i < 200; ++i) fromPeer(dataPacket(i, 2, std::string(400, 'a')));
    ASSERT_TRUE(data.next());  // the receive thread is at work
    endpoint.setActive(false);
    // Set only after setActive(false) has returned, so each call counted in late would break the
    // promise under test. The second batch gives it the chance to.
    stopped = true;
    for (std::uint32_t i = 200; i < 220; ++i) fromPeer(dataPacket(i, 2, "b"));
    EXPECT_EQ(late.load(), 0);
    EXPECT_GT(delivered.load(), 0);
}

// Two endpoints through a relay that drops 5 % of the datagrams each way (and duplicates and
// reorders some): the receiver's two requests per gap repair nearly everything.
TEST(BufferUdpLossy, ResendRequestsRepairLossOnBothLegs) {
    ManualEventLoop loop{1000};
    MediaInbox data;
    TBufferUDP receiver(loop);
    receiver.OnData = [&](std::uint32_t a, std::uint16_t p, std::span<const std::uint8_t> b) {
        data.add(a, p, b);
    };
    receiver.setActive(true);
    testing::LossyRelay relay(receiver.boundPort(), {5, 2, 2, 0}, 20261218);
    TBufferUDP sender(loop);
    // The sender has to be active too, as resend requests come back to it through the relay.
    sender.setActive(true);

    constexpr std::uint32_t kPackets = 1000;
    // A set, because the relay's duplicates and repeated answers must not count twice.
    std::set<std::uint32_t> arrived;
    const auto drain = [&](std::chrono::milliseconds patience) {
        // Waits once for the first datagram and then only empties what is already there, so a
        // round costs at most one full wait.
        while (auto d = data.next(patience)) {
            arrived.insert(sequenceOf(d->bytes));
            patience = std::chrono::milliseconds(0);
        }
    };
    // Audio pace: one packet per 100 ms of the loop's time, the receiver's timer in step.
    for (std::uint32_t i = 0; i < kPackets; ++i) {
        sender.sendData(2, kLoopback, relay.port(), Bytes(416, static_cast<std::uint8_t>(i)));
        drain(std::chrono::milliseconds(20));
        loop.advance(100);
    }
    // Twenty more rounds add 2000 ms, enough for both requests of a gap found late, which are more
    // than 500 ms apart.
    for (int i = 0; i < 20; ++i) {
        drain(std::chrono::milliseconds(20));
        loop.advance(100);
    }
    // A gap stays open only if the packet and both repairs fail. With 5 % lost each way a repair
    // fails about 9.75 % of the time, so 0.05 * 0.0975 * 0.0975 gives roughly 0.0005, or half a
    // packet in 1000, against the five allowed.
    drain(std::chrono::milliseconds(20));
    // The first packet has no predecessor to be missed by; everything after it can be repaired.
    EXPECT_GE(arrived.size(), kPackets * 995 / 1000) << "dropped " << relay.dropped();
    // Guards the test itself: without drops the count above would prove nothing about repair.
    EXPECT_GT(relay.dropped(), 0u);
}

}  // namespace
}  // namespace kiv
