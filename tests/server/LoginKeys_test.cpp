#include "server/LoginKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/DeploySettings.h"
#include "protocol/MediaMessages.h"
#include "server/HallSessions.h"

namespace kiv {
namespace {

constexpr std::uint32_t kHome = 0x0100007F;

// Draws that repeat what was drawn before, so that a collision must be drawn again.
LoginKeys::Draw replaying(std::vector<std::uint32_t> values) {
    return [values = std::move(values), next = std::size_t{0}]() mutable {
        return values.at(next++ % values.size());
    };
}

TEST(LoginKeys, EveryKeyHasNineDigitsAndNoTwoLiveSessionsShareOne) {
    LoginKeys keys(replaying({5, 5, 5, 7, 5, 7, 8}));
    const std::int32_t first = keys.issue(1);
    const std::int32_t second = keys.issue(2);  // 5 is taken: draws on to 7
    const std::int32_t third = keys.issue(3);   // 5 and 7 taken: 8
    EXPECT_EQ(first, LoginKeys::kLowest + 5);
    EXPECT_EQ(second, LoginKeys::kLowest + 7);
    EXPECT_EQ(third, LoginKeys::kLowest + 8);
    keys.release(first);
    EXPECT_FALSE(keys.owner(first));
    EXPECT_EQ(keys.issue(4), first);  // a released key may serve again
    EXPECT_EQ(keys.owner(second), 2u);
}

TEST(LoginKeys, DrawsAboveTheFairLimitAreDrawnAgain) {
    LoginKeys keys(replaying({0xFFFFFFFF, 0xFFFFFFFE, 3}));
    EXPECT_EQ(keys.issue(1), LoginKeys::kLowest + 3);
}

TEST(LoginKeys, ManySecureKeysAreUniqueAndTheirQuotedFormNamesThemWhole) {
    LoginKeys keys;
    std::set<std::int32_t> seen;
    for (LoginKeys::Owner owner = 1; owner <= 20000; ++owner) {
        const std::int32_t key = keys.issue(owner);
        ASSERT_GE(key, LoginKeys::kLowest);
        ASSERT_LE(key, LoginKeys::kHighest);
        ASSERT_TRUE(seen.insert(key).second);
        // What a client quotes keeps nine characters of the decimal form: all of this key.
        const std::string text = mediaKeyText(key, deploy_defaults::kScrambleKey);
        ASSERT_EQ(LoginKeys::fromMediaKeyText(text, deploy_defaults::kScrambleKey), key) << text;
    }
    EXPECT_EQ(keys.size(), 20000u);
}

TEST(LoginKeys, QuotedTextsThatNameNoKey) {
    const struct Case {
        std::string digits;
        std::optional<std::int32_t> key;
    } cases[] = {
        {"123456789", 123456789},    {"12345678", std::nullopt},  {"1234567890", std::nullopt},
        {"023456789", std::nullopt}, {"-12345678", std::nullopt}, {"12345678x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginKeys::fromQuoted(c.digits), c.key) << c.digits;
    // A key of the old, full 32-bit kind is cut by the text: it names no key.
    EXPECT_FALSE(LoginKeys::fromMediaKeyText(
        mediaKeyText(-1234567890, deploy_defaults::kScrambleKey), deploy_defaults::kScrambleKey));
    EXPECT_FALSE(LoginKeys::fromMediaKeyText("not hex at all", deploy_defaults::kScrambleKey));
    EXPECT_FALSE(LoginKeys::fromMediaKeyText("", deploy_defaults::kScrambleKey));
}

TEST(HallSessions, EachSessionHoldsItsOwnLoginKeyUntilItEnds) {
    HallSessions sessions(16);
    const std::int32_t user = sessions.open(10001, kHome, 4000, 1, 0).loginKey;
    const std::int32_t guest = sessions.open(0, kHome, 4001, 2, 0).loginKey;
    ASSERT_NE(user, guest);
    ASSERT_NE(sessions.findByLoginKey(user), nullptr);
    EXPECT_EQ(sessions.findByLoginKey(user)->userId, 10001);
    ASSERT_NE(sessions.findByLoginKey(guest), nullptr);
    EXPECT_EQ(sessions.findByLoginKey(guest)->port, 4001);

    // A new login replaces the key; the old one names nobody.
    const std::int32_t again = sessions.open(10001, kHome, 4002, 3, 0).loginKey;
    EXPECT_EQ(sessions.findByLoginKey(user), nullptr);
    EXPECT_EQ(sessions.findByLoginKey(again)->port, 4002);

    sessions.close(10001, kHome, 4002);
    sessions.close(0, kHome, 4001);
    EXPECT_EQ(sessions.findByLoginKey(again), nullptr);
    EXPECT_EQ(sessions.findByLoginKey(guest), nullptr);

    const std::int32_t silent = sessions.open(10002, kHome, 4003, 4, 0).loginKey;
    sessions.sweep(HallSessions::kSilenceLimitMs + 1);
    EXPECT_EQ(sessions.findByLoginKey(silent), nullptr);
}

}  // namespace
}  // namespace kiv
