/*
 * Exercises ChatRules against a ManualEventLoop, so waits come from advancing a clock by hand in
 * milliseconds. The first braces hold the public minimum, private minimum, interval in seconds and
 * room kind; the second hold the user type and a manager value. A check returns nothing when the
 * action may go ahead and the refusal text otherwise. An allowed timed check restarts the wait and
 * a refused one does not, so the order of advances and checks matters.
 */
#include "chat/ChatRules.h"

#include <gtest/gtest.h>

#include "foundation/ManualEventLoop.h"

namespace kiv {
namespace {

constexpr const char* kGuestPublic = "本房间不允许游客公聊！您所发送的信息未发出！";
constexpr const char* kGuestPrivate = "本房间不允许游客私聊！您所发送的信息未发出！";
constexpr const char* kRegisteredPublic = "本房间不允许注册用户公聊！您所发送的信息未发出！";
constexpr const char* kRegisteredPrivate = "本房间不允许注册用户私聊！您所发送的信息未发出！";
constexpr const char* kInterval = "注册用户的公聊间隔时间还没有到！您所发送的信息未发出！";

TEST(ChatRules, MinimumTypesRefuseGuestsAndRegisteredUsers) {
    struct Case {
        // A guest (1) or registered user (2) is refused unless the type is above the minimum:
        // publicMin 2 stops both, publicMin 1 lets type 2 through. The whisper flag picks the
        // minimum, the user type the wording.
        std::int16_t publicMin, privateMin;
        std::int32_t userType;
        bool whisper;
        const char* refusal;  // nullptr: allowed
    };
    const Case cases[] = {
        {1, 0, 1, false, kGuestPublic},
        {1, 0, 2, false, nullptr},
        {2, 0, 2, false, kRegisteredPublic},
        {2, 0, 1, false, kGuestPublic},
        {0, 0, 1, false, nullptr},
        {0, 1, 1, true, kGuestPrivate},
        {0, 1, 2, true, nullptr},
        {0, 2, 2, true, kRegisteredPrivate},
        {1, 0, 1, true, nullptr},
        {0, 2, 2, false, nullptr},
    };
    for (const Case& c : cases) {
        ManualEventLoop loop;
        ChatRules rules(loop, {c.publicMin, c.privateMin, 0, 0}, {c.userType, 0});
        const auto refusal = rules.checkChat(c.whisper);
        // The refusal streamed in the else branch is evaluated only when that expectation fails,
        // so an empty result is not dereferenced.
        if (c.refusal)
            EXPECT_EQ(refusal, c.refusal) << c.publicMin << c.privateMin << c.userType;
        else
            EXPECT_FALSE(refusal) << c.publicMin << c.privateMin << c.userType << *refusal;
    }
}

TEST(ChatRules, HigherTypesAndManagersAreNeverRefused) {
    for (const ChatIdentity who : {ChatIdentity{3, 0}, ChatIdentity{1, 1}, ChatIdentity{2, 2}}) {
        ManualEventLoop loop;
        ChatRules rules(loop, {9, 9, 60, 0}, who);
        EXPECT_FALSE(rules.checkChat(false));
        EXPECT_FALSE(rules.checkChat(true));
    }
}

TEST(ChatRules, RegisteredUserWaitsTheIntervalFromEntryAndBetweenLines) {
    ManualEventLoop loop(1000);
    ChatRules rules(loop, {0, 0, 10, 0}, {2, 0});
    loop.advance(9999);
    EXPECT_EQ(rules.checkChat(false), kInterval);
    loop.advance(1);
    EXPECT_FALSE(rules.checkChat(false));
    loop.advance(3000);
    // A private line three seconds after a public one meets the same interval.
    EXPECT_EQ(rules.checkChat(true), kInterval);
    // 3000 + 7000 ms is exactly the interval since the allowed public line; the refusal in between
    // did not restart it.
    loop.advance(7000);
    EXPECT_FALSE(rules.checkChat(true));
}

TEST(ChatRules, ZeroOrNegativeIntervalAndGuestsNeverWait) {
    for (const std::int32_t interval : {0, -5}) {
        ManualEventLoop loop;
        ChatRules rules(loop, {0, 0, interval, 0}, {2, 0});
        EXPECT_FALSE(rules.checkChat(false));
        EXPECT_FALSE(rules.checkChat(false));
    }
    ManualEventLoop loop;
    ChatRules guest(loop, {0, 0, 10, 0}, {1, 0});
    EXPECT_FALSE(guest.checkChat(false));
}

TEST(ChatRules, IntervalSurvivesTheTickWrap) {
    // The start lies 4096 ms before the 32-bit tick wraps. After 6000 ms the tick reads 1904, yet
    // the elapsed time must still count as 6000, short of the 10000 needed.
    ManualEventLoop loop(0xFFFFF000u);
    ChatRules rules(loop, {0, 0, 10, 0}, {2, 0});
    loop.advance(6000);  // wraps
    EXPECT_EQ(rules.checkChat(false), kInterval);
    loop.advance(4000);
    EXPECT_FALSE(rules.checkChat(false));
}

TEST(ChatRules, FunPhraseWaitCountsDownInWholeSeconds) {
    ManualEventLoop loop;
    ChatRules rules(loop, {}, {3, 0});
    loop.advance(2000);
    EXPECT_FALSE(rules.checkFunPhrase());
    // The remaining time is rounded up: 1600 ms left reads as 2 seconds, and after 1100 more the
    // last 500 ms read as 1.
    loop.advance(400);
    EXPECT_EQ(rules.checkFunPhrase(), "发送系统语言时间间隔为2秒，现在还有2秒。");
    loop.advance(1100);
    EXPECT_EQ(rules.checkFunPhrase(), "发送系统语言时间间隔为2秒，现在还有1秒。");
    loop.advance(500);
    EXPECT_FALSE(rules.checkFunPhrase());
}

TEST(ChatRules, DiceWaitFiveSecondsFromEntry) {
    ManualEventLoop loop;
    ChatRules rules(loop, {}, {3, 0});
    loop.advance(1200);
    EXPECT_EQ(rules.checkDice(), "骰子时间间隔为5秒，现在还有4秒。");
    // One millisecond short of five seconds still refuses and reports a full second.
    loop.advance(3799);
    EXPECT_EQ(rules.checkDice(), "骰子时间间隔为5秒，现在还有1秒。");
    loop.advance(1);
    EXPECT_FALSE(rules.checkDice());
    EXPECT_EQ(rules.checkDice(), "骰子时间间隔为5秒，现在还有5秒。");
}

TEST(ChatRules, PricedEmoticonsNeedTheCoinsExceptInRoomKindEight) {
    ManualEventLoop loop;
    const ChatRules plain(loop, {0, 0, 0, 1}, {2, 0});
    EXPECT_TRUE(plain.allowPricedEmotion(100, 100, false));
    EXPECT_FALSE(plain.allowPricedEmotion(99, 100, true));
    // In room kind 8 the third argument alone decides and coins are ignored; in the other room it
    // is the reverse.
    const ChatRules free(loop, {0, 0, 0, 8}, {2, 0});
    EXPECT_FALSE(free.allowPricedEmotion(1000, 100, false));
    EXPECT_TRUE(free.allowPricedEmotion(0, 100, true));
}

TEST(ChatRules, DelayNoticeOnlyForRegisteredUsersWithAnInterval) {
    ManualEventLoop loop;
    EXPECT_EQ(ChatRules(loop, {0, 0, 15, 0}, {2, 0}).delayNotice(),
              "您是注册用户，您进房间15秒后才能发公聊信息，公聊的间隔时间是15秒！");
    // Each of these changes one condition: a manager value, a guest type, then a zero interval.
    EXPECT_FALSE(ChatRules(loop, {0, 0, 15, 0}, {2, 1}).delayNotice());
    EXPECT_FALSE(ChatRules(loop, {0, 0, 15, 0}, {1, 0}).delayNotice());
    EXPECT_FALSE(ChatRules(loop, {0, 0, 0, 0}, {2, 0}).delayNotice());
}

}  // namespace
}  // namespace kiv
