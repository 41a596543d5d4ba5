/*
 * Tests how one incoming media stream is tracked by packet number. accept() sorts each arrival
 * into new or duplicate, opens a loss entry for each number skipped and closes it when the packet
 * comes late. dueRequests() then asks for the open losses, at most twice each, while a ring keeps
 * recent packets to be sent again. A jump too far in either direction starts the stream anew and
 * drops the old losses.
 */
#include "server/RelayChannel.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/MediaMessages.h"

namespace kiv {
namespace {

using Arrival = RelayChannel::Arrival;

// The fill byte lets a test tell the contents of one packet from another.
MediaRecord packet(std::uint32_t sequence, std::uint8_t fill = 7) {
    return buildMediaDataPacket(sequence, kAudioChannel, std::vector<std::uint8_t>(40, fill));
}

// Every request the channel makes at `now`, none refused.
std::vector<std::uint32_t> requestsAt(RelayChannel& channel, Tick now) {
    std::vector<std::uint32_t> asked;
    channel.dueRequests(
        now, [] { return true; }, [&](std::uint32_t sequence) { asked.push_back(sequence); });
    return asked;
}

TEST(RelayChannel, TheFirstPacketIsTheBaseAndAGapIsAskedForTwice500msApart) {
    RelayChannel channel;
    EXPECT_EQ(channel.accept(5000, packet(5000), 0), Arrival::New);
    EXPECT_EQ(channel.openLosses(), 0u);  // no losses for the numbers before the first
    EXPECT_EQ(channel.accept(5003, packet(5003), 10), Arrival::New);
    EXPECT_EQ(channel.openLosses(), 2u);
    EXPECT_EQ(requestsAt(channel, 100), (std::vector<std::uint32_t>{5001, 5002}));
    EXPECT_TRUE(requestsAt(channel, 600).empty());  // not more than 500 ms after the first
    // The first request was made at 100, so 600 is exactly 500 ms later and still too early; 601
    // is the first moment allowed.
    EXPECT_EQ(requestsAt(channel, 601), (std::vector<std::uint32_t>{5001, 5002}));
    EXPECT_EQ(channel.openLosses(), 0u);  // given up after the second request
    EXPECT_TRUE(requestsAt(channel, 5000).empty());
}

TEST(RelayChannel, ALatePacketClosesItsEntryAndADuplicateIsKnown) {
    RelayChannel channel;
    channel.accept(0, packet(0), 0);
    channel.accept(3, packet(3), 0);
    EXPECT_EQ(channel.accept(2, packet(2), 0), Arrival::New);
    EXPECT_EQ(channel.openLosses(), 1u);
    EXPECT_EQ(channel.accept(2, packet(2), 0), Arrival::Duplicate);
    EXPECT_EQ(channel.accept(3, packet(3), 0), Arrival::Duplicate);
    EXPECT_EQ(requestsAt(channel, 100), std::vector<std::uint32_t>{1});
}

TEST(RelayChannel, JumpRuleAtThreeHundred) {
    // The limit itself still belongs to the stream. 1300 leaves 1001 to 1299 missing, which is 299
    // losses, while 1301 starts again with none.
    const struct Case {
        std::uint32_t next;
        std::size_t losses;
        std::uint32_t highest;
    } cases[] = {
        {1000 + 300, 299, 1300},  // a gap the table takes
        {1000 + 301, 0, 1301},    // a restart
        {1000 - 301, 0, 699},     // far behind: a restart
        {1000 - 300, 0, 1000},    // behind, within reach: a late packet
    };
    for (const Case& c : cases) {
        RelayChannel channel;
        channel.accept(1000, packet(1000), 0);
        channel.accept(c.next, packet(c.next), 0);
        EXPECT_EQ(channel.openLosses(), c.losses) << c.next;
        EXPECT_EQ(channel.highest(), c.highest) << c.next;
    }
}

TEST(RelayChannel, TheRingAnswersOnlyForTheLast200Packets) {
    RelayChannel channel;
    // Of the numbers 0 to 249 the last 200 are 50 to 249. Numbers 200 apart share a slot, so 248
    // sits where 48 would go.
    for (std::uint32_t s = 0; s < 250; ++s)
        channel.accept(s, packet(s, static_cast<std::uint8_t>(s)), 0);
    EXPECT_TRUE(channel.stored(49).empty());  // overwritten by 249
    const auto kept = channel.stored(50);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.end()), packet(50, 50));
    // A late packet does not push the newer one out of its slot.
    channel.accept(48, packet(48), 0);
    EXPECT_FALSE(channel.stored(248).empty());
    EXPECT_TRUE(channel.stored(48).empty());
}

TEST(RelayChannel, AfterTheLastNumberComesZeroAsANewStream) {
    RelayChannel channel;
    channel.accept(0xFFFFFFF9, packet(0xFFFFFFF9), 0);
    channel.accept(0xFFFFFFFA, packet(0xFFFFFFFA), 0);
    // Counted with wrap-around, 0 would be 6 after 0xFFFFFFFA and leave 5 losses. It has to count
    // as a restart with none.
    EXPECT_EQ(channel.accept(0, packet(0), 0), Arrival::New);
    EXPECT_EQ(channel.highest(), 0u);
    EXPECT_EQ(channel.openLosses(), 0u);
}

TEST(RelayChannel, ARefusedRequestWaitsForTheNextRound) {
    RelayChannel channel;
    channel.accept(0, packet(0), 0);
    channel.accept(3, packet(3), 0);
    int allowed = 1;
    std::vector<std::uint32_t> asked;
    const auto ask = [&](std::uint32_t s) { asked.push_back(s); };
    // The permission is asked for each loss: the first call says yes, the second no. Number 2
    // stays due, and at 200 it goes out alone because number 1 was asked for only 100 ms before.
    channel.dueRequests(
        100, [&] { return allowed-- > 0; }, ask);
    EXPECT_EQ(asked, std::vector<std::uint32_t>{1});
    EXPECT_EQ(requestsAt(channel, 200), std::vector<std::uint32_t>{2});
}

TEST(RelayChannel, ANewRegistrationStartsTheStreamAgainAtAnyNumber) {
    RelayChannel channel;
    channel.accept(100, packet(100), 0);
    // Without this, 0 would be only 100 behind and count as a late packet of the old stream.
    channel.forget();
    EXPECT_EQ(channel.accept(0, packet(0), 0), Arrival::New);
    EXPECT_EQ(channel.openLosses(), 0u);
    EXPECT_EQ(channel.accept(1, packet(1), 0), Arrival::New);
}

}  // namespace
}  // namespace kiv
