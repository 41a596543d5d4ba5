#pragma once

// A whole kivserver in this process on virtual time, and members who talk to it over loopback
// with the client's own links and messages; the server's loop runs when the test says.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/RoomMessages.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "tests/foundation/TempFolder.h"
#include "tests/server/InProcessServer.h"
#include "transport/ServerLink.h"

namespace kiv {

// A member with his hall link and his room link, and the identities each one speaks with.
struct LoopbackMember {
    LoopbackMember(EventLoop& loop, const TEncrypt& cipher)
        : hall(loop, cipher), room(loop, cipher) {}
    ~LoopbackMember() {
        room.close();
        hall.close();
    }
    LoopbackMember(const LoopbackMember&) = delete;
    LoopbackMember& operator=(const LoopbackMember&) = delete;
    ServerLink hall;
    ServerLink room;
    SessionIdentity hallIdentity;
    SessionIdentity roomIdentity;
};

class LoopbackRoomTest : public ::testing::Test {
protected:
    using Record = ServerLink::Record;
    // The demo room every member joins: three public mics, no queue.
    static constexpr std::int32_t kRoom = 1001;

    explicit LoopbackRoomTest(const std::function<void(ServerOptions&)>& adjust = {}) {
        ServerOptions options = freePortOptions(home_.path());
        if (adjust) adjust(options);
        server_ = std::make_unique<KivServer>(serverLoop_, options, deploy_);
        seedDemoData(server_->accounts(), server_->rooms());
        server_->start();
    }
    ~LoopbackRoomTest() override { server_->stop(); }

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
    std::unique_ptr<LoopbackMember> join(std::int32_t userId) {
        auto member = std::make_unique<LoopbackMember>(clientLoop_, cipher_);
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
        member->hall.send(buildRoomQuery(member->hallIdentity, kRoom));
        EXPECT_TRUE(await(member->hall, cmd::kWhereIsRoomAnswer));

        EnterRoomRequest request;
        request.userId = userId;
        request.roomId = kRoom;
        request.passwordDigest = md5Hex(kDemoPassword);
        member->room.open();
        member->room.setServer(loopback(), server_->roomPort(0));
        member->room.send(buildEnterRoomRequest(request));
        const EnterRoomAnswer entered =
            readEnterRoomAnswer(await(member->room, cmd::kEnterRoomAnswer).value_or(Record{}));
        EXPECT_EQ(entered.refusal, "");
        member->roomIdentity = {userId, kRoom, entered.user.entryKey, 0, 0};
        member->room.send(buildJoinRequest(member->roomIdentity, {}));
        const auto answer = await(member->room, cmd::kJoinAnswer);
        EXPECT_TRUE(answer);
        if (answer) {
            const JoinAnswer keys = readJoinAnswer(*answer);
            member->roomIdentity.sessionKey = idValue(keys.sessionKey);
            member->roomIdentity.sessionWord = keys.sessionWord;
        }
        return member;
    }

    TempFolder home_;
    DeploySettings deploy_ = DeploySettings::developmentDefaults();
    ManualEventLoop serverLoop_;
    std::unique_ptr<KivServer> server_;
    ManualEventLoop clientLoop_;
    TEncrypt cipher_{deploy_.messageKey};
};

}  // namespace kiv
