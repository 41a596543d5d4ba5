// The mic requests through a whole kivserver on virtual time: members talk to it over loopback
// with the client's own link and messages, and the server's loop runs when the test says.
#include "protocol/MicMessages.h"
#include "tests/server/LoopbackRoomTest.h"

namespace kiv {
namespace {

class RoomMicProtocol : public LoopbackRoomTest {};

TEST_F(RoomMicProtocol, TakeForceOffAndLeaveTheRoom) {
    auto member = join(kDemoMemberId);
    auto owner = join(kDemoRoomOwnerId);

    member->room.send(buildMicRequest(member->roomIdentity, {1, 0, 0}));
    const auto granted = await(member->room, cmd::kMediaSendingGranted);
    ASSERT_TRUE(granted);
    EXPECT_EQ(readSendingGranted(*granted).kind, 1);
    EXPECT_EQ(readSendingGranted(*granted).requestKey, kDemoMemberId);
    EXPECT_EQ(readSendingGranted(*granted).mediaPort, server_->mediaPort());
    const auto taken = await(owner->room, cmd::kMemberTookMic);
    ASSERT_TRUE(taken);
    EXPECT_EQ(idValue(readMicTaken(*taken).memberId), kDemoMemberId);
    EXPECT_EQ(readMicTaken(*taken).publicMicIndex, 0);
    const auto list = await(owner->room, cmd::kMicStateList);
    ASSERT_TRUE(list);
    ASSERT_EQ(readMicList(*list).size(), 1U);

    // A later joiner learns who is on the mic.
    auto vip = join(kDemoVipId);
    const auto entry = await(vip->room, cmd::kPublicMicList);
    ASSERT_TRUE(entry);
    ASSERT_EQ(readEntryMicList(*entry).size(), 1U);
    EXPECT_EQ(idValue(readEntryMicList(*entry)[0].memberId), kDemoMemberId);

    // The member may not touch the owner's level; the owner takes him off.
    member->room.send(buildForceOffMicRequest(member->roomIdentity, {"x", UserId{kDemoVipId}}));
    const auto refused = await(member->room, cmd::kForceOffMicAnswer);
    ASSERT_TRUE(refused);
    EXPECT_EQ(readForceOffMicAnswer(*refused), force_off_mic_result::kLowerLevelsOnly);
    owner->room.send(buildForceOffMicRequest(owner->roomIdentity, {"o", UserId{kDemoMemberId}}));
    const auto done = await(owner->room, cmd::kForceOffMicAnswer);
    ASSERT_TRUE(done);
    EXPECT_EQ(readForceOffMicAnswer(*done), force_off_mic_result::kDone);
    const auto forced = await(vip->room, cmd::kMemberLeftMic);
    ASSERT_TRUE(forced);
    EXPECT_EQ(readMicLeft(*forced).reason, mic_left_reason::kForcedOff);
    EXPECT_EQ(readMicLeft(*forced).initiatorId, kDemoRoomOwnerId);

    // Back on the mic, then out of the room: the others hear that his mic is free.
    member->room.send(buildMicRequest(member->roomIdentity, {1, 0, 0}));
    ASSERT_TRUE(await(member->room, cmd::kMediaSendingGranted));
    member->room.send(buildLeaveRequest(member->roomIdentity));
    const auto gone = await(owner->room, cmd::kMemberLeftMic);
    ASSERT_TRUE(gone);
    EXPECT_EQ(readMicLeft(*gone).reason, mic_left_reason::kConnectionLost);
    EXPECT_TRUE(await(owner->room, cmd::kMemberLeft));
    EXPECT_EQ(server_->roomServer().mics().publicHolder(kRoom, 0), std::nullopt);
}

TEST_F(RoomMicProtocol, TheReorderRequestIsCheckedAgainstItsOwnHeader) {
    auto owner = join(kDemoRoomOwnerId);
    QueueReorder reorder{owner->roomIdentity, UserId{kDemoMemberId}, 5, 0};
    reorder.identity.sessionWord = static_cast<std::int16_t>(reorder.identity.sessionWord + 1);
    owner->room.send(buildReorderMicQueueRequest(reorder));  // a wrong session: dropped
    reorder.identity.sessionWord = owner->roomIdentity.sessionWord;
    owner->room.send(buildReorderMicQueueRequest(reorder));
    owner->room.send(buildRoomKeepAliveRequest(owner->roomIdentity));

    // Everything up to the keep-alive's answer: one reorder answer, for the right session.
    std::vector<std::uint8_t> answers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool probed = false;
    while (!probed && std::chrono::steady_clock::now() < deadline) {
        serverLoop_.runPending();
        auto inbound = owner->room.takeRecord();
        if (!inbound) {
            std::this_thread::yield();
            continue;
        }
        const std::int32_t code = recordCommand(inbound->record);
        if (code == cmd::kReorderMicQueueAnswer)
            answers.push_back(readReorderMicQueueAnswer(inbound->record));
        probed = code == cmd::kKeepAliveAnswer;
    }
    ASSERT_TRUE(probed);
    EXPECT_EQ(answers, std::vector<std::uint8_t>{2});  // nobody is queued at 5
}

}  // namespace
}  // namespace kiv
