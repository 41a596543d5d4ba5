/*
 * Exercises how hall sessions are opened, believed, renewed, replaced, swept and evicted. Each
 * test builds its own table with a capacity and passes the time in as a plain number, so silence
 * of minutes needs no waiting. A session starts with open, whose record carries the key and word
 * that later calls to check must quote along with the address. User id 0 stands for a guest: many
 * guests share it, so close needs their address and port, while a registered user holds one
 * session at a time.
 */
#include "server/HallSessions.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

constexpr std::uint32_t kHome = 0x0100007F;
constexpr std::uint32_t kElsewhere = 0x0200007F;

TEST(HallSessions, ASessionIsBelievedOnlyWithItsKeyWordAndAddress) {
    HallSessions sessions(16);
    const HallSessionRecord s = sessions.open(10001, kHome, 4000, 77, 0);
    EXPECT_NE(s.sessionKey, 0);
    EXPECT_NE(s.sessionWord, 0);
    // Rows after the first change one field of the believed row, so a refusal can only come from
    // that field.
    struct Case {
        std::int32_t user;
        std::int32_t key;
        std::int16_t word;
        std::uint32_t address;
        bool believed;
    } const cases[] = {
        {10001, s.sessionKey, s.sessionWord, kHome, true},
        {10001, s.sessionKey + 1, s.sessionWord, kHome, false},
        {10001, s.sessionKey, static_cast<std::int16_t>(s.sessionWord + 1), kHome, false},
        {10001, s.sessionKey, s.sessionWord, kElsewhere, false},
        {10002, s.sessionKey, s.sessionWord, kHome, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessions.check(c.user, c.key, c.word, c.address, 4000, 10) != nullptr, c.believed)
            << c.user << " " << c.key << " " << c.address;
    }
}

TEST(HallSessions, RenewingKeepsThePreviousPairBelievedUntilTheNextRenewal) {
    HallSessions sessions(16);
    const HallSessionRecord first = sessions.open(10001, kHome, 4000, 77, 0);
    const HallSessionRecord second = sessions.renew(10001, kHome, 4000);
    EXPECT_NE(second.sessionKey, first.sessionKey);
    EXPECT_NE(sessions.check(10001, first.sessionKey, first.sessionWord, kHome, 4000, 0), nullptr);
    EXPECT_NE(sessions.check(10001, second.sessionKey, second.sessionWord, kHome, 4000, 0),
              nullptr);
    // A session remembers one pair back. After this renewal the second and third pairs count, and
    // the first is refused.
    sessions.renew(10001, kHome, 4000);
    EXPECT_EQ(sessions.check(10001, first.sessionKey, first.sessionWord, kHome, 4000, 0), nullptr);
    EXPECT_NE(sessions.check(10001, second.sessionKey, second.sessionWord, kHome, 4000, 0),
              nullptr);
}

TEST(HallSessions, TheSweepEndsRegisteredSessionsSilentForMoreThanFiveMinutes) {
    HallSessions sessions(16);
    const HallSessionRecord a = sessions.open(10001, kHome, 4000, 1, 1000);
    sessions.open(10002, kHome, 4001, 2, 1000);
    sessions.open(0, kHome, 4002, 3, 1000);
    // An accepted check restarts the silence: 10001 now counts from 200000, while 10002 still
    // counts from 1000.
    sessions.check(10001, a.sessionKey, a.sessionWord, kHome, 4000, 200000);
    // Silence of exactly the limit is still allowed; one millisecond more, in the next sweep, ends
    // 10002.
    EXPECT_TRUE(sessions.sweep(1000 + HallSessions::kSilenceLimitMs).empty());
    EXPECT_EQ(sessions.sweep(1001 + HallSessions::kSilenceLimitMs),
              std::vector<std::int32_t>{10002});
    EXPECT_NE(sessions.find(10001), nullptr);
    EXPECT_TRUE(sessions.hasGuestAt(kHome));  // guests send no keep-alives
    EXPECT_EQ(sessions.sweep(200001 + HallSessions::kSilenceLimitMs),
              std::vector<std::int32_t>{10001});
}

TEST(HallSessions, GuestsAreToldApartByEndpointAndTheOldestGivesWay) {
    HallSessions sessions(3);
    for (std::uint16_t port = 5000; port < 5100; ++port) sessions.open(0, kHome, port, 0, 0);
    EXPECT_EQ(sessions.size(), 3u);
    const auto all = sessions.list();
    ASSERT_EQ(all.size(), 3u);
    // A hundred opens into three places leave ports 5097, 5098 and 5099, and list gives the oldest
    // first.
    EXPECT_EQ(all.front().port, 5097);
    sessions.close(0, kHome, 5098);
    EXPECT_EQ(sessions.size(), 2u);
    EXPECT_FALSE(sessions.hasGuestAt(kElsewhere));
}

TEST(HallSessions, ANewLoginReplacesTheUsersSession) {
    HallSessions sessions(16);
    const HallSessionRecord old = sessions.open(10001, kHome, 4000, 1, 0);
    sessions.open(10001, kElsewhere, 4100, 2, 0);
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.find(10001)->address, kElsewhere);
    EXPECT_EQ(sessions.check(10001, old.sessionKey, old.sessionWord, kHome, 4000, 0), nullptr);
}

// Forged guest logins, never followed by a request with their keys, give way before guests
// who use their session.
TEST(HallSessions, AFullGuestTableDropsGuestsThatNeverQuotedTheirKeysFirst) {
    HallSessions sessions(3);
    const HallSessionRecord real = sessions.open(0, kHome, 4000, 1, 0);
    // The real guest is opened first, so by age alone it would be the first to go. Quoting its
    // keys here is what keeps it, and the flood then competes for the other two places.
    ASSERT_NE(sessions.check(0, real.sessionKey, real.sessionWord, kHome, 4000, 1), nullptr);
    for (std::uint16_t port = 5000; port < 5100; ++port) sessions.open(0, kElsewhere, port, 1, 2);
    EXPECT_EQ(sessions.size(), 3U);
    EXPECT_NE(sessions.check(0, real.sessionKey, real.sessionWord, kHome, 4000, 3), nullptr);
}

TEST(HallSessions, OneAddressHoldsAtMostItsShareOfGuests) {
    // The capacity exceeds one address's share by eight, so a refusal below comes from the share
    // and not from a full table.
    HallSessions sessions(HallSessions::kGuestsPerAddress + 8);
    for (std::size_t i = 0; i < HallSessions::kGuestsPerAddress; ++i) {
        ASSERT_TRUE(sessions.guestRoomAt(kHome)) << i;
        sessions.open(0, kHome, static_cast<std::uint16_t>(1000 + i), 1, 0);
    }
    EXPECT_FALSE(sessions.guestRoomAt(kHome));
    EXPECT_TRUE(sessions.guestRoomAt(kElsewhere));
    // Port 1000 belongs to the first guest opened; ending that one session gives the address room
    // again.
    sessions.close(0, kHome, 1000);
    EXPECT_TRUE(sessions.guestRoomAt(kHome));
}

TEST(HallSessions, ALoginKeepsTheDigestItWasCheckedWith) {
    HallSessions sessions(4);
    sessions.open(10001, kHome, 4000, 1, 0, "0123456789abcdef0123456789abcdef");
    ASSERT_NE(sessions.find(10001), nullptr);
    EXPECT_EQ(sessions.find(10001)->passwordDigest, "0123456789abcdef0123456789abcdef");
}

}  // namespace
}  // namespace kiv
