// The room's silence rule on virtual time: a whole kivserver runs on a ManualEventLoop that the
// test drives itself, while members talk to it over loopback with the client's own link.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "tests/foundation/TempFolder.h"
#include "tests/server/InProcessServer.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

using Record = ServerLink::Record;
constexpr std::int32_t kHallRoom = 1001;

// A member with his hall link and his room link, and the identities each one speaks with.
struct Member {
    Member(EventLoop& loop, const TEncrypt& cipher) : hall(loop, cipher), room(loop, cipher) {}
    ~Member() {
        room.close();
        hall.close();
    }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    ServerLink hall;
    ServerLink room;
    SessionIdentity hallIdentity;
    SessionIdentity roomIdentity;
};

// Not the default, so that the option is seen to be the rule.
constexpr std::uint32_t kGraceMs = 120000;

class RoomSilence : public ::testing::Test {
protected:
    RoomSilence() {
        ServerOptions options = freePortOptions(home_.path());
        options.memberGraceMs = kGraceMs;
        server_ = std::make_unique<KivServer>(serverLoop_, options, deploy_);
        seedDemoData(server_->accounts(), server_->rooms());
        server_->start();
    }
    ~RoomSilence() override { server_->stop(); }

    // Runs what the server's receive threads hand its loop, without moving its clock, until a
    // record with `code` reaches `link`; records of other codes are skipped.
    std::optional<Record> await(ServerLink& link, std::int32_t code) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            serverLoop_.runPending();
            auto inbound = link.takeRecord();
            if (!inbound) {
                std::this_thread::yield();
                continue;
            }
            if (recordCommand(inbound->record) == code) return std::move(inbound->record);
        }
        return std::nullopt;
    }

    // Logged in, entered and joined: a member present in the room, at the server's current tick.
    std::unique_ptr<Member> join(std::int32_t userId) {
        auto member = std::make_unique<Member>(clientLoop_, cipher_);
        member->hall.open();
        member->hall.setServer(loopback(), server_->hallPort());
        LoginRequest login;
        login.userId = userId;
        login.instanceKey = 4242;
        login.passwordDigest = md5Hex(kDemoPassword);
        member->hall.send(buildLoginRequest(login));
        const LoginAnswer logged =
            readLoginAnswer(await(member->hall, cmd::kLoginAnswer).value_or(Record{}));
        EXPECT_EQ(logged.userId, userId);
        member->hallIdentity = {userId, 0, 0, logged.sessionKey, logged.sessionWord};
        member->hall.send(buildRoomQuery(member->hallIdentity, kHallRoom));
        EXPECT_TRUE(await(member->hall, cmd::kWhereIsRoomAnswer));

        EnterRoomRequest request;
        request.userId = userId;
        request.roomId = kHallRoom;
        request.passwordDigest = md5Hex(kDemoPassword);
        member->room.open();
        member->room.setServer(loopback(), server_->roomPort(0));
        member->room.send(buildEnterRoomRequest(request));
        const EnterRoomAnswer entered =
            readEnterRoomAnswer(await(member->room, cmd::kEnterRoomAnswer).value_or(Record{}));
        EXPECT_EQ(entered.refusal, "");
        member->roomIdentity = {userId, kHallRoom, entered.user.entryKey, 0, 0};

        std::array<std::uint8_t, 76> joinRequest{};
        RecordWriter writer(joinRequest);
        writeRoomHeader(writer, cmd::kJoin, member->roomIdentity);
        member->room.send(joinRequest);
        const auto answer = await(member->room, cmd::kJoinAnswer);
        EXPECT_TRUE(answer);
        if (answer) {
            member->roomIdentity.sessionKey = RecordReader(*answer).getI32(20);
            member->roomIdentity.sessionWord = RecordReader(*answer).getI16(24);
        }
        return member;
    }

    // The hall session stays alive either way, so that only the room's own rule is at work.
    void keepHallSession(Member& member) {
        member.hall.send(buildKeepAliveRequest(member.hallIdentity));
        const auto answer = await(member.hall, cmd::kKeepAliveAnswer);
        ASSERT_TRUE(answer);
        const KeepAliveAnswer renewed = readKeepAliveAnswer(*answer);
        member.hallIdentity.sessionKey = renewed.sessionKey;
        member.hallIdentity.sessionWord = renewed.sessionWord;
    }

    void keepRoomSession(Member& member) {
        std::array<std::uint8_t, 32> keepAlive{};
        RecordWriter writer(keepAlive);
        writeRoomHeader(writer, cmd::kKeepAlive, member.roomIdentity);
        member.room.send(keepAlive);
        ASSERT_TRUE(await(member.room, cmd::kKeepAliveAnswer));
    }

    std::size_t present() const { return server_->roomServer().memberCount(kHallRoom); }

    TempFolder home_;
    DeploySettings deploy_ = DeploySettings::developmentDefaults();
    ManualEventLoop serverLoop_;
    std::unique_ptr<KivServer> server_;
    ManualEventLoop clientLoop_;
    TEncrypt cipher_{deploy_.messageKey};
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
    EXPECT_EQ(RecordReader(*left).getI32(8), kDemoVipId);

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
