/*
 * Checks ChatPolicy::judge against a table of speakers, rooms and pauses. Each Case becomes a test
 * of its own: the body copies its numbers into a MemberRecord and a Room and compares the verdict.
 * The judgement takes all its input as arguments, so no server, clock or database is needed.
 */
#include "server/ChatPolicy.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

struct Case {
    const char* what;
    // In these cases 1 is a guest, 2 a registered user and 3 a higher member type.
    std::int16_t userType;
    std::int16_t managerLevel;
    // A minimum shuts out the type equal to it: minimum 1 refuses type 1 and lets type 2 speak,
    // minimum 2 refuses type 2 and lets type 3 speak. Minimum 0 is open to guests too.
    int publicMinimum;
    int privateMinimum;
    int intervalSeconds;
    bool whisper;
    // Milliseconds, whereas the room's interval is in seconds.
    std::uint32_t sinceLastMs;
    ChatVerdict expected;
};

// One hour in milliseconds, far beyond the 10 s pause used in the table but still far short of the
// huge interval.
constexpr std::uint32_t kLongAgo = 3600000;

class ChatPolicyJudge : public ::testing::TestWithParam<Case> {};

TEST_P(ChatPolicyJudge, HoldsTheSpeakerToTheRoomsRules) {
    const Case& c = GetParam();
    MemberRecord speaker;
    speaker.userType = c.userType;
    speaker.managerLevel = c.managerLevel;
    Room room;
    room.lowestPublicChatType = c.publicMinimum;
    room.lowestPrivateChatType = c.privateMinimum;
    room.chatIntervalSeconds = c.intervalSeconds;
    // The case's description is printed on failure, since the test's generated name holds only an
    // index.
    EXPECT_EQ(ChatPolicy::judge(speaker, room, c.whisper, c.sinceLastMs), c.expected) << c.what;
}

// The slack cases sit on both sides of the boundary: exactly 10000 ms less the slack relays, one
// millisecond less is too soon. For the huge interval, 2147483647 * 1000 would wrap to -1000 in 32
// bits and let the line through. The last case breaks two rules at once and pins which verdict
// wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatPolicyJudge,
    ::testing::Values(
        Case{"guest, open room", 1, 0, 0, 0, 0, false, 0, ChatVerdict::Relay},
        Case{"guest, public minimum 1", 1, 0, 1, 0, 0, false, kLongAgo,
             ChatVerdict::BelowPublicMinimum},
        Case{"guest whispers where only public is closed", 1, 0, 1, 0, 0, true, kLongAgo,
             ChatVerdict::Relay},
        Case{"registered, public minimum 1", 2, 0, 1, 0, 0, false, kLongAgo, ChatVerdict::Relay},
        Case{"registered, public minimum 2", 2, 0, 2, 0, 0, false, kLongAgo,
             ChatVerdict::BelowPublicMinimum},
        Case{"registered, private minimum 2", 2, 0, 0, 2, 0, true, kLongAgo,
             ChatVerdict::BelowPrivateMinimum},
        Case{"guest, private minimum 1", 1, 0, 0, 1, 0, true, kLongAgo,
             ChatVerdict::BelowPrivateMinimum},
        Case{"member type 3 above every minimum", 3, 0, 2, 2, 10, false, 0, ChatVerdict::Relay},
        Case{"registered manager is free", 2, 1, 2, 2, 10, true, 0, ChatVerdict::Relay},
        Case{"registered, 3 s into a 10 s pause", 2, 0, 0, 0, 10, false, 3000,
             ChatVerdict::TooSoon},
        Case{"registered whisper keeps the pause too", 2, 0, 0, 0, 10, true, 3000,
             ChatVerdict::TooSoon},
        Case{"registered, just inside the slack", 2, 0, 0, 0, 10, false,
             10000 - ChatPolicy::kIntervalSlackMs, ChatVerdict::Relay},
        Case{"registered, just before the slack", 2, 0, 0, 0, 10, false,
             10000 - ChatPolicy::kIntervalSlackMs - 1, ChatVerdict::TooSoon},
        Case{"guest has no pause", 1, 0, 0, 0, 10, false, 0, ChatVerdict::Relay},
        Case{"no interval", 2, 0, 0, 0, 0, false, 0, ChatVerdict::Relay},
        Case{"negative interval", 2, 0, 0, 0, -5, false, 0, ChatVerdict::Relay},
        Case{"huge interval does not wrap", 2, 0, 0, 0, 2147483647, false, kLongAgo,
             ChatVerdict::TooSoon},
        Case{"minimum beyond the refusals comes first", 2, 0, 2, 0, 10, false, 0,
             ChatVerdict::BelowPublicMinimum}));

}  // namespace
}  // namespace kiv
