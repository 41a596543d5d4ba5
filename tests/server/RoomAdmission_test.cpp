// Room entries on virtual time: the whole server runs on a manual loop that the test pumps,
// its clients on real loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/RoomMessages.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "server/texts.h"
#include "tests/foundation/TempFolder.h"
#include "tests/server/InProcessServer.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

using Record = ServerLink::Record;

// Entered with no room password in these cases, and it is also the room logIn() asks about when
// the caller names none.
constexpr std::int32_t kHallRoom = 1001;
constexpr std::int32_t kSecretRoom = 1003;  // line 1, 20 places, password kDemoRoomPassword
// Must equal the places of the seeded room: the first case fills exactly this many and expects the
// next entry to be refused as full.
constexpr int kSecretRoomPlaces = 20;

// Server and clients have separate loops, and the test thread pumps the server's. Members are
// destroyed in reverse order, so the links go before the cipher and loop they were built with, and
// the server goes before its own loop and the folder holding its files.
class RoomAdmission : public ::testing::Test {
protected:
    RoomAdmission() {
        options_.home = home_.path();
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the real
        // numbers are read back through hallPort() and roomPort() once start() has run.
        options_.hallPort = 0;
        options_.roomPorts = {0, 0, 0};
        options_.httpPort = 0;
        options_.adminPort = 0;
        options_.mediaPort = 0;
        options_.demo = true;
        server_ = std::make_unique<KivServer>(serverLoop_, options_, deploy_);
        server_->start();
    }

    // The link is held by pointer, so the returned reference stays valid when links_ grows. It
    // stays open until the fixture ends, which means two calls in one case give the server two
    // different client ports.
    ServerLink& newLink(std::uint16_t port) {
        links_.push_back(std::make_unique<ServerLink>(clientLoop_, cipher_));
        links_.back()->open();
        links_.back()->setServer(loopback(), port);
        return *links_.back();
    }

    // The server's loop is pumped until the answer with `code` arrives.
    Record ask(ServerLink& link, std::span<const std::uint8_t> request, std::int32_t code) {
        link.send(request);
        // The wait is measured on the real clock because the records cross real sockets. The
        // server's virtual time is moved separately, by advance(), so a slow machine does not age
        // admissions or blocks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            serverLoop_.runPending();
            if (auto inbound = link.takeRecord()) {
                // Records with other codes are taken off the link and lost, so a case must ask for
                // answers in the order in which it needs them.
                if (recordCommand(inbound->record) == code) return inbound->record;
                continue;
            }
            std::this_thread::yield();
        }
        ADD_FAILURE() << "no answer " << code;
        // ADD_FAILURE does not stop the test, so the caller goes on to decode this empty record.
        return Record{};
    }

    // Logs in and asks for a room, as the client does before it enters.
    void logIn(std::int32_t userId, std::int32_t roomId = kHallRoom) {
        // A fresh hall link for each login. User id 0 is the guest and sends no password digest.
        ServerLink& hall = newLink(server_->hallPort());
        LoginRequest request{userId, 7, userId == 0 ? "" : md5Hex(kDemoPassword), 0};
        const LoginAnswer answer =
            readLoginAnswer(ask(hall, buildLoginRequest(request), cmd::kLoginAnswer));
        // A fatal assertion in a helper leaves the helper and not the test: after a refused login
        // the room query is skipped, but the test body goes on.
        ASSERT_EQ(answer.refusal, "");
        ask(hall, buildRoomQuery({userId, 0, 0, answer.sessionKey, answer.sessionWord}, roomId),
            cmd::kWhereIsRoomAnswer);
    }

    EnterRoomAnswer enter(ServerLink& room, std::int32_t userId, std::int32_t roomId,
                          std::string_view roomPassword) {
        EnterRoomRequest request;
        request.userId = userId;
        request.roomId = roomId;
        if (userId != 0) request.passwordDigest = md5Hex(kDemoPassword);
        request.roomPassword = std::string(roomPassword);
        return readEnterRoomAnswer(
            ask(room, buildEnterRoomRequest(request), cmd::kEnterRoomAnswer));
    }

    // A new link for each entry means that repeated attempts cannot be recognised by their port.
    // What still ties them together on the server is the user, the room and the address.
    EnterRoomAnswer enterFromNewPort(std::int32_t userId, std::int32_t roomId,
                                     std::string_view roomPassword) {
        return enter(newLink(server_->roomPort(0)), userId, roomId, roomPassword);
    }

    // Read straight from the server's state, which is possible because its loop runs on this same
    // thread, inside ask() and advance().
    int entrants(std::int32_t roomId) const { return server_->occupancy().entrantCount(roomId); }

    TempFolder home_;
    ServerOptions options_;
    DeploySettings deploy_ = DeploySettings::developmentDefaults();
    ManualEventLoop serverLoop_;
    std::unique_ptr<KivServer> server_;
    ManualEventLoop clientLoop_;
    TEncrypt cipher_{deploy_.messageKey};
    std::vector<std::unique_ptr<ServerLink>> links_;
};

// Guests of one address entering again and again, never joining, once kept every place.
TEST_F(RoomAdmission, EntriesNeverFollowedByAJoinGiveTheirPlacesBack) {
    for (int i = 0; i < kSecretRoomPlaces; ++i) {
        // A guest has to ask the hall about the very room he will enter, so kSecretRoom is passed
        // here; the registered members below get in after asking about kHallRoom.
        logIn(0, kSecretRoom);
        ASSERT_EQ(enterFromNewPort(0, kSecretRoom, kDemoRoomPassword).refusal, "") << i;
    }
    logIn(kDemoVipId);
    // Nobody has joined, yet the 20 granted entries already hold the 20 places, so the 21st is
    // refused.
    EXPECT_EQ(enterFromNewPort(kDemoVipId, kSecretRoom, kDemoRoomPassword).refusal, kEnterRoomFull);

    // Admission time plus one sweep interval: an admission that runs out just after a sweep has to
    // wait for the next one before its place is free.
    serverLoop_.advance(RoomGate::kAdmissionMs + RoomGate::kAdmissionSweepMs);
    EXPECT_EQ(entrants(kSecretRoom), 0);
    EXPECT_EQ(enterFromNewPort(kDemoVipId, kSecretRoom, kDemoRoomPassword).refusal, "");
}

TEST_F(RoomAdmission, AJoinedMemberKeepsHisPlacePastTheAdmissionTime) {
    logIn(kDemoMemberId);
    ServerLink& room = newLink(server_->roomPort(0));
    const EnterRoomAnswer entered = enter(room, kDemoMemberId, kHallRoom, "");
    ASSERT_EQ(entered.refusal, "");
    ask(room, buildJoinRequest({kDemoMemberId, kHallRoom, entered.user.entryKey, 0, 0}, {}),
        cmd::kJoinAnswer);

    // The same wait that clears unjoined entries above. The count must then be exactly 1: the join
    // keeps the place taken at entry and does not add a second.
    serverLoop_.advance(RoomGate::kAdmissionMs + RoomGate::kAdmissionSweepMs);
    EXPECT_EQ(entrants(kHallRoom), 1);
}

// A four-digit room password fell to a few minutes of guessing.
TEST_F(RoomAdmission, RoomPasswordGuessesAreLimitedPerMemberAndRoom) {
    logIn(kDemoMemberId);
    for (int i = 0; i < RoomGate::kRoomPasswordRule.limit; ++i)
        EXPECT_EQ(enterFromNewPort(kDemoMemberId, kSecretRoom, "0000").refusal,
                  kEnterWrongRoomPassword);
    // The password is right this time, and the answer is still the limit's text: once the guesses
    // are used up, the correct password no longer helps.
    EXPECT_EQ(enterFromNewPort(kDemoMemberId, kSecretRoom, kDemoRoomPassword).refusal,
              kEnterTooManyTries);
    // Others, and the same member elsewhere, are not held back.
    logIn(kDemoVipId);
    EXPECT_EQ(enterFromNewPort(kDemoVipId, kSecretRoom, kDemoRoomPassword).refusal, "");
    EXPECT_EQ(enterFromNewPort(kDemoMemberId, kHallRoom, "").refusal, "");

    // Exactly the block time, with nothing added, so the block has to be over at its last
    // millisecond.
    serverLoop_.advance(RoomGate::kRoomPasswordRule.blockMs);
    logIn(kDemoMemberId);  // the hall session went silent meanwhile
    EXPECT_EQ(enterFromNewPort(kDemoMemberId, kSecretRoom, kDemoRoomPassword).refusal, "");
}

// The login checked the password; an entry quoting another digest is a stranger's.
TEST_F(RoomAdmission, AnEntryMustQuoteTheDigestTheSessionLoggedInWith) {
    logIn(kDemoMemberId);
    EnterRoomRequest request;
    request.userId = kDemoMemberId;
    request.roomId = kHallRoom;
    request.passwordDigest = md5Hex("not the password");
    ServerLink& room = newLink(server_->roomPort(0));
    EXPECT_EQ(readEnterRoomAnswer(ask(room, buildEnterRoomRequest(request), cmd::kEnterRoomAnswer))
                  .refusal,
              kEnterWrongPassword);
    // The same link and session with the right digest get in, so the refusal above did not end the
    // login.
    EXPECT_EQ(enter(room, kDemoMemberId, kHallRoom, "").refusal, "");
}

}  // namespace
}  // namespace kiv
