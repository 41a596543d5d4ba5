/*
 * Runs the server inside the test process and checks who may publish to or watch media through it.
 * A session opened on the server's loop yields a login key; the key goes out as scrambled text in
 * a UDP request to the media port, and the test reads the answer or notes that none came.
 * Sessions, rooms and the access rules are changed inside onLoop, while the media statistics are
 * read directly. The admin HTTP port works the same publishing switch and reports the same kind of
 * figures.
 */
#include "server/MediaAccess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "protocol/MediaMessages.h"
#include "server/DemoData.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/server/InProcessServer.h"

namespace kiv {
namespace {

// The address lies in network byte order on a little-endian machine: the lowest byte, 0x7F, is the
// first octet 127 and the highest, 0x02, is the last.
constexpr std::uint32_t kOtherAddress = 0x0200007F;  // 127.0.0.2

// The whole server: the hall's sessions hold the keys the media port believes.
class MediaAccessTest : public ::testing::Test {
protected:
    // A session of `userId` at `address`, as a login would open it; its login key.
    std::int32_t logIn(std::int32_t userId, std::uint32_t address, std::uint16_t port) {
        return service.onLoop([&] {
            return service.server()
                .hall()
                .sessions()
                .open(userId, address, port, 1, service.tick())
                .loginKey;
        });
    }
    MediaRecord publishRequest(std::int32_t loginKey, std::int32_t userId = 0) const {
        // The key text must be made with this server's own scramble key, or the media port could
        // not match it to a session.
        return buildPublishRequest(
            {mediaKeyText(loginKey, service.deploy().scrambleKey), userId, 0});
    }
    // Empty when no datagram came back and also when one came that does not read as a publish
    // answer. A refusal is not empty: it is an answer whose result is kRefused.
    std::optional<PublishAnswer> askToPublish(const LoopbackUdp& socket, std::int32_t loginKey,
                                              std::int32_t userId) {
        socket.sendTo(publishRequest(loginKey, userId), service.server().mediaPort());
        const auto answer = socket.receive();
        if (!answer) return std::nullopt;
        return readPublishAnswer(answer->bytes);
    }
    void openPublishing(bool on) {
        service.onLoop([&] {
            service.server().mediaAccess().setAnyonePublishes(on);
            return 0;
        });
    }

    InProcessServer service;
};

TEST_F(MediaAccessTest, ALoggedInUsersKeyFromHisOwnAddressIsBelievedAndNothingElse) {
    LoopbackUdp home;
    const std::int32_t userKey = logIn(kDemoRoomOwnerId, loopback(), home.port());
    // The guest's session names port 4000, yet his request below leaves from home's port and is
    // refused, not ignored: the address has to match, the port does not.
    const std::int32_t guestKey = logIn(0, loopback(), 4000);
    EXPECT_FALSE(service.server().mediaAccess().anyonePublishes());  // not a demo server

    // Nobody may publish until the switch is on; the refusal still echoes the request's id.
    auto answer = askToPublish(home, userKey, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, MediaServer::kRefused);
    openPublishing(true);
    answer = askToPublish(home, userKey, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, 0);
    EXPECT_EQ(answer->userId, 0);
    // A guest has no microphone to publish from.
    answer = askToPublish(home, guestKey, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, MediaServer::kRefused);

    // The same key from another address, a key nobody holds, a key whose session ended: no
    // answer at all (what comes back is the answer to the request behind them).
    LoopbackUdp elsewhere(0, false, kOtherAddress);
    elsewhere.sendTo(publishRequest(userKey), service.server().mediaPort());
    // Stepping down at kHighest keeps the made-up key within the range of login keys.
    const std::int32_t unused = userKey == LoginKeys::kHighest ? userKey - 1 : userKey + 1;
    home.sendTo(publishRequest(unused), service.server().mediaPort());
    service.onLoop([&] {
        service.server().hall().sessions().close(0, loopback(), 4000);
        return 0;
    });
    // The ids tell the answers apart: had the ended session's key been answered, 77 would be read
    // first and the check for 78 would fail.
    home.sendTo(publishRequest(guestKey, 77), service.server().mediaPort());
    answer = askToPublish(home, userKey, 78);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->userId, 78);
    EXPECT_EQ(elsewhere.receive(0), std::nullopt);
    // One each for the key from the other address, the unused key and the closed session's key.
    // The earlier refusals do not count, since their keys were believed.
    EXPECT_EQ(service.server().media().statistics().noKey, 3u);
}

TEST_F(MediaAccessTest, AMemberIsWatchedOnlyFromARoomHeSharesWithTheWatcher) {
    openPublishing(true);
    LoopbackUdp publisher, watcher;
    const std::int32_t publisherKey = logIn(kDemoRoomOwnerId, loopback(), publisher.port());
    const std::int32_t watcherKey = logIn(kDemoSiteManagerId, loopback(), watcher.port());
    ASSERT_EQ(askToPublish(publisher, publisherKey, 0)->result, 0);
    // Asks as the watcher for the room owner's stream and returns the relay address, where 0 means
    // refused. The relay decides anew on each call, so the same request can turn from refused to
    // granted as the rooms change.
    const auto relayNamed = [&] {
        watcher.sendTo(buildReceiveRequest({mediaKeyText(watcherKey, service.deploy().scrambleKey),
                                            kDemoRoomOwnerId, 0}),
                       service.server().mediaPort());
        const auto answer = watcher.receive();
        EXPECT_TRUE(answer);
        return answer ? readReceiveAnswer(answer->bytes)->relayAddress : 0u;
    };
    // The room is picked by its place in the list of open rooms. Entering one does not take the
    // member out of another.
    const auto enter = [&](std::size_t roomIndex, std::int32_t userId) {
        service.onLoop([&] {
            MemberRecord member;
            member.userId = userId;
            member.nickname = "m";
            const auto rooms = service.server().rooms().listOpen();
            return service.server().roomServer().addVirtualMember(rooms.at(roomIndex).id, member);
        });
    };
    EXPECT_EQ(relayNamed(), 0u);  // in no room
    enter(0, kDemoRoomOwnerId);
    enter(1, kDemoSiteManagerId);
    EXPECT_EQ(relayNamed(), 0u);  // in two different rooms
    // The owner is now in rooms 0 and 1 and the watcher in room 1; one room in common is enough.
    enter(1, kDemoRoomOwnerId);
    EXPECT_EQ(relayNamed(), loopback());
    const auto figures = service.server().media().statistics();
    EXPECT_EQ(figures.receiveRefused, 2u);
    EXPECT_EQ(figures.receiveGranted, 1u);
}

TEST_F(MediaAccessTest, TheOperatorSeesTheFiguresAndSwitchesOpenPublishing) {
    LoopbackUdp home;
    const std::int32_t userKey = logIn(kDemoRoomOwnerId, loopback(), home.port());
    httplib::Client admin("127.0.0.1", service.server().adminPort());
    const auto bad = admin.Post("/open-publishing?on=yes");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    const auto opened = admin.Post("/open-publishing?on=1");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    ASSERT_EQ(askToPublish(home, userKey, 0)->result, 0);

    const auto figures = admin.Get("/media");
    ASSERT_TRUE(figures);
    // The newline in the searched text keeps a figure such as 10 from passing for 1.
    EXPECT_NE(figures->body.find("media-publishers 1\n"), std::string::npos) << figures->body;
    EXPECT_NE(figures->body.find("media-publish-accepted 1\n"), std::string::npos);
    EXPECT_NE(figures->body.find("media-open-publishing 1\n"), std::string::npos);
    ASSERT_TRUE(admin.Post("/open-publishing?on=0"));
    // The owner registered while the switch was on, but a new request is judged by the switch as
    // it stands now.
    EXPECT_EQ(askToPublish(home, userKey, 0)->result, MediaServer::kRefused);
}

TEST_F(MediaAccessTest, AMemberOnMicsOfTwoRoomsIsCutOffOnlyWhenHeLeavesTheLast) {
    LoopbackUdp home;
    const std::int32_t userKey = logIn(kDemoRoomOwnerId, loopback(), home.port());
    const auto onMics = [&](auto change) {
        service.onLoop([&] {
            change(service.server().mediaAccess());
            return 0;
        });
    };
    // Open publishing is never switched on in this test, so these two grants alone let him
    // publish.
    onMics([](MediaAccess& access) {
        access.granted(1001, kDemoRoomOwnerId, 1);
        access.granted(1002, kDemoRoomOwnerId, 2);
    });
    ASSERT_EQ(askToPublish(home, userKey, 0)->result, 0);
    onMics([](MediaAccess& access) { access.revoked(1001, kDemoRoomOwnerId); });
    EXPECT_EQ(service.server().media().statistics().publishers, 1u);
    EXPECT_EQ(askToPublish(home, userKey, 0)->result, 0);
    onMics([](MediaAccess& access) {
        access.revoked(1002, kDemoRoomOwnerId);
        access.revoked(1002, kDemoRoomOwnerId);  // twice: nothing more happens
    });
    const auto figures = service.server().media().statistics();
    EXPECT_EQ(figures.publishers, 0u);
    // Three revocations count as one cut-off: the first leaves the grant for 1002, the second
    // takes the last one, the third finds nothing to take.
    EXPECT_EQ(figures.counters.publishersRevoked, 1u);
    EXPECT_EQ(askToPublish(home, userKey, 0)->result, MediaServer::kRefused);
}

}  // namespace
}  // namespace kiv
