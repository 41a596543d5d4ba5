// The mic requests through a whole kivserver on virtual time: members talk to it over loopback
// with the client's own link and messages, and the server's loop runs when the test says.
#include "protocol/MediaMessages.h"
#include "protocol/MicMessages.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/server/LoopbackRoomTest.h"

namespace kiv {
namespace {

class RoomMicProtocol : public LoopbackRoomTest {
protected:
    // The media port's answer to a registration from `socket`; the server's loop runs meanwhile.
    std::optional<Datagram> mediaAnswer(const LoopbackUdp& socket,
                                        std::span<const std::uint8_t> request) {
        socket.sendTo(request, server_->mediaPort());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            serverLoop_.runPending();
            if (auto answer = socket.receive(0)) return answer;
            std::this_thread::yield();
        }
        return std::nullopt;
    }
    std::string keyText(std::int32_t userId) const {
        const HallSessionRecord* session = server_->hall().sessions().find(userId);
        return session != nullptr ? mediaKeyText(session->loginKey, deploy_.scrambleKey) : "";
    }
    std::optional<std::uint8_t> publishResult(const LoopbackUdp& socket, std::int32_t userId) {
        const auto answer = mediaAnswer(socket, buildPublishRequest({keyText(userId), 0, 0}));
        if (!answer) return std::nullopt;
        const auto read = readPublishAnswer(answer->bytes);
        return read ? std::optional(read->result) : std::nullopt;
    }
    // The relay the media port names to `watcherId` for the member's stream; 0 for a refusal.
    std::optional<std::uint32_t> relayFor(const LoopbackUdp& socket, std::int32_t watcherId,
                                          std::int32_t memberId) {
        const auto answer =
            mediaAnswer(socket, buildReceiveRequest({keyText(watcherId), memberId, 0}));
        if (!answer) return std::nullopt;
        const auto read = readReceiveAnswer(answer->bytes);
        return read ? std::optional(read->relayAddress) : std::nullopt;
    }
    // Waits for the relay's figures to satisfy `done`; its receive thread does the work.
    template <class Predicate>
    bool relayShows(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(server_->media().statistics())) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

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

TEST_F(RoomMicProtocol, PublishingAndWatchingFollowTheMics) {
    auto member = join(kDemoMemberId);
    auto owner = join(kDemoRoomOwnerId);
    ASSERT_FALSE(server_->mediaAccess().anyonePublishes());  // the default without --demo
    // A user with a session but in no room.
    server_->hall().sessions().open(kDemoSiteManagerId, loopback(), 4000, 1, serverLoop_.tick());
    LoopbackUdp publisher, watcher, outsider;

    // No mic, no publishing.
    EXPECT_EQ(publishResult(publisher, kDemoMemberId), MediaServer::kRefused);
    member->room.send(buildMicRequest(member->roomIdentity, {1, 0, 0}));
    ASSERT_TRUE(await(member->room, cmd::kMediaSendingGranted));
    EXPECT_EQ(publishResult(publisher, kDemoMemberId), 0);
    EXPECT_EQ(publishResult(outsider, kDemoSiteManagerId), MediaServer::kRefused);

    // Only the room's members watch him.
    EXPECT_EQ(relayFor(outsider, kDemoSiteManagerId, kDemoMemberId), 0u);
    EXPECT_EQ(relayFor(watcher, kDemoRoomOwnerId, kDemoMemberId), loopback());
    watcher.sendTo(buildSubscribeRequest({kDemoMemberId, 0x3}), server_->mediaPort());
    ASSERT_TRUE(relayShows([](const auto& s) { return s.subscriptions == 1; }));
    const std::vector<std::uint8_t> payload{9, 9, 9};
    publisher.sendTo(buildMediaDataPacket(0, 1, payload), server_->mediaPort());
    const auto relayed = watcher.receive();
    ASSERT_TRUE(relayed);
    EXPECT_EQ(readMediaDataPacket(relayed->bytes)->channel, 1);

    // Forced off: his registration and his watchers go with the mic.
    owner->room.send(buildForceOffMicRequest(owner->roomIdentity, {"o", UserId{kDemoMemberId}}));
    const auto done = await(owner->room, cmd::kForceOffMicAnswer);
    ASSERT_TRUE(done);
    ASSERT_EQ(readForceOffMicAnswer(*done), force_off_mic_result::kDone);
    auto figures = server_->media().statistics();
    EXPECT_EQ(figures.publishers, 0u);
    EXPECT_EQ(figures.subscriptions, 0u);
    EXPECT_EQ(figures.counters.publishersRevoked, 1u);
    const auto unregisteredBefore = figures.counters.unregistered;
    publisher.sendTo(buildMediaDataPacket(1, 1, payload), server_->mediaPort());
    ASSERT_TRUE(relayShows(
        [&](const auto& s) { return s.counters.unregistered == unregisteredBefore + 1; }));
    EXPECT_EQ(watcher.receive(0), std::nullopt);
    EXPECT_EQ(publishResult(publisher, kDemoMemberId), MediaServer::kRefused);
    EXPECT_EQ(relayFor(watcher, kDemoRoomOwnerId, kDemoMemberId), 0u);

    // The open-publishing switch lets him publish without a mic, and watchers who share a room.
    server_->mediaAccess().setAnyonePublishes(true);
    EXPECT_EQ(publishResult(publisher, kDemoMemberId), 0);
    EXPECT_EQ(relayFor(watcher, kDemoRoomOwnerId, kDemoMemberId), loopback());
    EXPECT_EQ(relayFor(outsider, kDemoSiteManagerId, kDemoMemberId), 0u);
}

}  // namespace
}  // namespace kiv
