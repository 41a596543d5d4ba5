// The room's silence rule on virtual time: a whole kivserver runs on a ManualEventLoop that the
// test drives itself, while members talk to it over loopback with the client's own link.
#include "tests/server/LoopbackRoomTest.h"

namespace kiv {
namespace {

// Not the default, so that the option is seen to be the rule.
constexpr std::uint32_t kGraceMs = 120000;

class RoomSilence : public LoopbackRoomTest {
protected:
    RoomSilence()
        : LoopbackRoomTest([](ServerOptions& options) { options.memberGraceMs = kGraceMs; }) {}

    // The hall session stays alive either way, so that only the room's own rule is at work.
    void keepHallSession(LoopbackMember& member) {
        member.hall.send(buildKeepAliveRequest(member.hallIdentity));
        const auto answer = await(member.hall, cmd::kKeepAliveAnswer);
        ASSERT_TRUE(answer);
        const KeepAliveAnswer renewed = readKeepAliveAnswer(*answer);
        member.hallIdentity.sessionKey = renewed.sessionKey;
        member.hallIdentity.sessionWord = renewed.sessionWord;
    }

    void keepRoomSession(LoopbackMember& member) {
        member.room.send(buildRoomKeepAliveRequest(member.roomIdentity));
        ASSERT_TRUE(await(member.room, cmd::kKeepAliveAnswer));
    }

    std::size_t present() const { return server_->roomServer().memberCount(kRoom); }
};

// Both join at the same tick and keep their hall sessions; only one keeps up his room link.
// The sweep runs every 10 s, so the silent one is still there at exactly the grace and gone by
// the next sweep, and the others hear that he left.
TEST_F(RoomSilence, AMemberSilentInTheRoomForLongerThanTheGraceIsSentOut) {
    static_assert(kGraceMs % RoomServer::kSweepMs == 0);
    auto talker = join(kDemoMemberId);
    auto silent = join(kDemoVipId);
    ASSERT_EQ(present(), 2U);
    constexpr std::uint32_t kStepMs = kGraceMs / 4;
    for (int step = 0; step < 4; ++step) {
        serverLoop_.advance(kStepMs);
        keepHallSession(*talker);
        keepHallSession(*silent);
        keepRoomSession(*talker);
        EXPECT_EQ(present(), 2U) << "after " << (step + 1) * kStepMs << " ms";
    }
    serverLoop_.advance(RoomServer::kSweepMs);
    EXPECT_EQ(present(), 1U);
    const auto left = await(talker->room, cmd::kMemberLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(idValue(readMemberLeft(*left).userId), kDemoVipId);

    // The one who kept talking stays as long as he does.
    for (int step = 0; step < 8; ++step) {
        keepHallSession(*talker);
        keepRoomSession(*talker);
        serverLoop_.advance(kStepMs);
    }
    EXPECT_EQ(present(), 1U);
}

// The silence is counted from the last keep-alive, not from the join.
TEST_F(RoomSilence, TheSilenceIsCountedFromTheLastKeepAlive) {
    auto member = join(kDemoMemberId);
    constexpr std::uint32_t kKeptAtMs = kGraceMs * 2 / 3;
    serverLoop_.advance(kKeptAtMs);
    keepHallSession(*member);
    keepRoomSession(*member);
    serverLoop_.advance(kGraceMs - kKeptAtMs);
    keepHallSession(*member);
    serverLoop_.advance(kKeptAtMs);
    EXPECT_EQ(present(), 1U) << "at exactly " << kGraceMs << " ms of silence";
    serverLoop_.advance(RoomServer::kSweepMs);
    EXPECT_EQ(present(), 0U);
}

}  // namespace
}  // namespace kiv
