// Drives a whole in-process kivserver over loopback with the client's own link and messages.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "foundation/PollEventLoop.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/MediaMessages.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "server/texts.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/foundation/TempFolder.h"
#include "tests/server/InProcessServer.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

using Record = ServerLink::Record;

// Each test gets a fresh server with the demo data, running on a loop of its own, and a hall link
// that speaks to it in real datagrams. Most tests go through ask, which sends one request and
// waits for the answer of a given code; login, queryRoom and enterRoom wrap it for the common
// requests. Room query result 3 serves throughout as the sign that a session is not believed.
class HallProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        hall_.open();
        hall_.setServer(loopback(), server_->hallPort());
    }

    // The first record with `code` the link receives; records of other codes are skipped.
    static std::optional<Record> await(ServerLink& link, std::int32_t code) {
        // A record of another code is reported as a failure of the test, though the wait goes on;
        // a stray answer therefore can't pass unnoticed.
        return awaitRecord(
            link, code, [](std::int32_t other) { ADD_FAILURE() << "unexpected record " << other; });
    }

    // Without an answer the test is marked as failed but carries on with an empty record, which
    // the caller's reader then has to decode.
    Record ask(ServerLink& link, const HallRecord& request, std::int32_t answerCode) {
        link.send(request);
        auto answer = await(link, answerCode);
        EXPECT_TRUE(answer) << "no answer " << answerCode;
        return answer.value_or(Record{});
    }

    // An empty password is sent as an empty digest, not as the digest of an empty text; together
    // with id 0 this is how a guest logs in.
    LoginAnswer login(std::int32_t userId, std::string_view password) {
        LoginRequest request;
        request.userId = userId;
        request.instanceKey = 4242;
        request.passwordDigest = password.empty() ? "" : md5Hex(password);
        return readLoginAnswer(ask(hall_, buildLoginRequest(request), cmd::kLoginAnswer));
    }

    // The key and the word belong together: a renewal replaces them as a pair, so tests must copy
    // both into the identity they go on using.
    static SessionIdentity identityOf(const LoginAnswer& answer) {
        return SessionIdentity{answer.userId, 0, 0, answer.sessionKey, answer.sessionWord};
    }

    RoomQueryAnswer queryRoom(const SessionIdentity& identity, std::int32_t roomId) {
        return readRoomQueryAnswer(
            ask(hall_, buildRoomQuery(identity, roomId), cmd::kWhereIsRoomAnswer));
    }

    // The account password is always the demo one, so this suits seeded accounts whose password
    // has not been changed. It travels as a digest, the room password as it was typed.
    EnterRoomAnswer enterRoom(ServerLink& room, std::int32_t userId, std::int32_t roomId,
                              std::string_view roomPassword) {
        EnterRoomRequest request;
        request.userId = userId;
        request.roomId = roomId;
        request.passwordDigest = md5Hex(kDemoPassword);
        request.roomPassword = std::string(roomPassword);
        return readEnterRoomAnswer(
            ask(room, buildEnterRoomRequest(request), cmd::kEnterRoomAnswer));
    }

    // Declared first and destroyed last: server_ and cipher_ take their values from it, and hall_
    // in turn needs clientLoop_ and cipher_.
    InProcessServer running_;
    KivServer* server_ = &running_.server();
    ManualEventLoop clientLoop_;
    TEncrypt cipher_{running_.deploy().messageKey};
    ServerLink hall_{clientLoop_, cipher_};
};

TEST_F(HallProtocol, TheProbeIsAnswered) {
    const Record answer = ask(hall_, buildProbeRequest({}), cmd::kHallProbeAnswer);
    EXPECT_EQ(answer.size(), probe_answer::kBytes);
}

TEST_F(HallProtocol, ShortUnknownOrUndecryptableRequestsAreDroppedUnanswered) {
    HallRecord shortLogin = buildLoginRequest({kDemoMemberId, 1, md5Hex(kDemoPassword), 0});
    // Cuts the record where the password digest would begin, so the user id is there but the login
    // is incomplete.
    shortLogin.resize(login_request::kPasswordDigest);
    HallRecord unknownCode = buildProbeRequest({});
    // The code's low byte is at offset 4: 10041 is 0x2739, so changing this one byte is enough.
    unknownCode[4] = 0x39;  // code 10041, which the hall does not serve
    hall_.send(shortLogin);
    hall_.send(unknownCode);
    // Handed straight to the transport, past the link's encryption, so the server receives bytes
    // it can't decrypt.
    hall_.transport().send(loopback(), server_->hallPort(),
                           std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
    hall_.send(buildProbeRequest({}));
    // The server handles one port's requests in order, so any answer to the bad ones would
    // come before the probe's.
    const auto first = await(hall_, cmd::kHallProbeAnswer);
    ASSERT_TRUE(first);
    // Nothing may follow the probe's answer either, so the three bad requests have left no trace
    // on the link.
    EXPECT_FALSE(hall_.takeRecord());
}

// The client registers straight away, from an address the server has never answered.
TEST_F(HallProtocol, RegisterThenLogInWithTheNewId) {
    RegistrationRecord registration;
    registration.nickname = "新朋友";
    registration.passwordDigest = md5Hex("s3cret");
    registration.age = 20;
    registration.country = "中国";
    const RegisterAnswer registered =
        readRegisterAnswer(ask(hall_, buildRegisterRequest(registration), cmd::kRegisterAnswer));
    ASSERT_EQ(registered.result, 0);
    // New ids are given out above the seeded accounts, so a newcomer never takes over a demo id.
    EXPECT_GT(registered.newUserId, kDemoSiteManagerId);

    const LoginAnswer answer = login(registered.newUserId, "s3cret");
    EXPECT_EQ(answer.refusal, "");
    EXPECT_EQ(answer.userId, registered.newUserId);
    EXPECT_EQ(answer.nickname, "新朋友");
    // A registered account starts as type 2; guests are type 1.
    EXPECT_EQ(answer.userType, 2);
    EXPECT_NE(answer.sessionKey, 0);
    // The page address is built from the HTTP port this server really got, as every test run uses
    // free ports.
    EXPECT_EQ(answer.hallPage, "http://127.0.0.1:" + std::to_string(server_->httpPort()) + "/hall");
}

// Any address may register, so forged registrations in one address's name make no more
// accounts than its few an hour.
TEST_F(HallProtocol, OneAddressMakesOnlyAFewAccountsAnHour) {
    ASSERT_EQ(queryRoom(identityOf(login(0, "")), 1001).result, 0);  // answers come at once
    RegistrationRecord registration;
    registration.nickname = "新朋友";
    registration.passwordDigest = md5Hex("s3cret");
    // The same nickname is sent each time and still accepted, so the refusal at the end can only
    // come from the hourly limit and not from a name already taken.
    const auto registerOnce = [&] {
        return readRegisterAnswer(
            ask(hall_, buildRegisterRequest(registration), cmd::kRegisterAnswer));
    };
    for (int i = 0; i < HallServer::kRegistrationRule.limit; ++i)
        EXPECT_EQ(registerOnce().result, 0) << i;
    // The accounts belong to the server's thread, so the count is taken on its loop and not read
    // directly from the test's thread.
    const std::int64_t before = running_.onLoop([this] { return server_->accounts().count(); });
    const RegisterAnswer refused = registerOnce();
    EXPECT_NE(refused.result, 0);
    EXPECT_EQ(refused.newUserId, 0);
    // A refusal must also leave the table untouched; the answer alone would not show that.
    EXPECT_EQ(running_.onLoop([this] { return server_->accounts().count(); }), before);
}

TEST_F(HallProtocol, AnIncompleteRegistrationIsRefused) {
    // The guest's login and query prove the address first, so that the refusal is sent at all.
    ASSERT_EQ(queryRoom(identityOf(login(0, "")), 1001).result, 0);
    // Only the nickname is filled in; the missing password digest is what makes the record
    // incomplete.
    RegistrationRecord registration;
    registration.nickname = "没有密码";
    const RegisterAnswer answer =
        readRegisterAnswer(ask(hall_, buildRegisterRequest(registration), cmd::kRegisterAnswer));
    EXPECT_NE(answer.result, 0);
    EXPECT_EQ(answer.newUserId, 0);
}

TEST_F(HallProtocol, LoginsWithAWrongPasswordOrAnUnknownIdAreRefused) {
    // Refusals go only to an address that has shown it reads its answers.
    ASSERT_EQ(queryRoom(identityOf(login(0, "")), 1001).result, 0);
    struct Case {
        std::int32_t userId;
        std::string_view password;
        std::string_view refusal;
    } const cases[] = {
        {kDemoMemberId, "wrong", kLoginWrongPassword},
        {99999, kDemoPassword, kLoginUnknownUser},
    };
    for (const Case& c : cases) {
        const LoginAnswer answer = login(c.userId, c.password);
        EXPECT_EQ(answer.refusal, c.refusal) << c.userId;
        // A refused login must not hand out a key along with its text, or the client could go on
        // as if it had a session.
        EXPECT_EQ(answer.sessionKey, 0) << c.userId;
    }
}

TEST_F(HallProtocol, RepeatedFailuresFromOneAddressRefuseEvenTheRightPasswordForAWhile) {
    // A guest's room query proves that the address reads its answers, so that the answer
    // budget of unproven addresses does not hold the refusals back.
    ASSERT_EQ(queryRoom(identityOf(login(0, "")), 1001).result, 0);
    // Every failure up to the limit still gets the ordinary wrong-password text; only the attempt
    // after that meets the lock.
    for (int i = 0; i < LoginThrottle::kSourceRule.limit; ++i)
        EXPECT_EQ(login(kDemoMemberId, "wrong").refusal, kLoginWrongPassword);
    // The password is right this time, so the different text shows that the lock decides before
    // the password does.
    EXPECT_EQ(login(kDemoMemberId, kDemoPassword).refusal, kLoginTooManyFailures);
}

// Failures from an address that never read an answer may be forged in someone else's name:
// they lock out neither that address nor the account to a source that has proven itself.
TEST_F(HallProtocol, FailuresFromAnUnprovenAddressLockNeitherTheAddressNorOtherAccounts) {
    // A second link has its own socket and therefore its own port, which makes it a separate
    // sender although it shares the loopback address with hall_.
    ServerLink forger(clientLoop_, cipher_);
    forger.open();
    forger.setServer(loopback(), server_->hallPort());
    // As many failures as the account rule allows, all against the member, so a lock that counted
    // them would refuse his login further down.
    for (int i = 0; i < LoginThrottle::kAccountRule.limit; ++i)
        forger.send(buildLoginRequest({kDemoMemberId, 1, md5Hex("wrong"), 0}));
    // Requests on one port are handled in order, so the probe's answer tells that all the logins
    // before it have been dealt with. Waiting for it also fails the test if a refusal was sent to
    // the forger.
    forger.send(buildProbeRequest({}));
    ASSERT_TRUE(await(forger, cmd::kHallProbeAnswer));  // the failures were counted before it

    const LoginAnswer vip = login(kDemoVipId, kDemoPassword);
    EXPECT_EQ(vip.refusal, "");
    // This query proves hall_'s address, which the member's login below depends on: a proven
    // source gets in despite the failures counted against the account.
    ASSERT_EQ(queryRoom(identityOf(vip), 1001).result, 0);
    EXPECT_EQ(login(kDemoMemberId, kDemoPassword).refusal, "");
    EXPECT_EQ(login(0, "").refusal, "");
}

TEST_F(HallProtocol, AGuestLogsInWithIdZero) {
    const LoginAnswer answer = login(0, "");
    EXPECT_EQ(answer.refusal, "");
    EXPECT_EQ(answer.userId, 0);
    EXPECT_EQ(answer.userType, 1);
    // A guest gets a real session, and the room query that follows shows that its key is believed
    // like a member's.
    EXPECT_NE(answer.sessionKey, 0);
    EXPECT_EQ(queryRoom(identityOf(answer), 1001).result, 0);
}

TEST_F(HallProtocol, KeepAliveRenewsTheSessionKey) {
    const LoginAnswer first = login(kDemoMemberId, kDemoPassword);
    ASSERT_EQ(first.refusal, "");
    SessionIdentity identity = identityOf(first);
    const KeepAliveAnswer renewed =
        readKeepAliveAnswer(ask(hall_, buildKeepAliveRequest(identity), cmd::kKeepAliveAnswer));
    // Either half may stay the same by chance, so it is enough that one of them differs.
    EXPECT_TRUE(renewed.sessionKey != first.sessionKey || renewed.sessionWord != first.sessionWord);
    // The next request must quote the renewed pair; the identity is updated by hand, as the link
    // does not keep it.
    identity.sessionKey = renewed.sessionKey;
    identity.sessionWord = renewed.sessionWord;
    const KeepAliveAnswer again =
        readKeepAliveAnswer(ask(hall_, buildKeepAliveRequest(identity), cmd::kKeepAliveAnswer));
    EXPECT_NE(again.sessionKey, 0);
    // Two renewals later the login's own key is no longer believed.
    EXPECT_EQ(queryRoom(identityOf(first), 1001).result, 3);
    // The newest pair still works after the stale one was refused, so a query with an old key does
    // not end the session.
    identity.sessionKey = again.sessionKey;
    identity.sessionWord = again.sessionWord;
    EXPECT_EQ(queryRoom(identity, 1001).result, 0);
}

TEST_F(HallProtocol, RoomQueriesAnswerAsTheClientKnowsThem) {
    const SessionIdentity identity = identityOf(login(kDemoMemberId, kDemoPassword));
    // Result 0 is found, 1 no such room, 2 closed. The network line counts from 1 and is 0
    // whenever the room can't be entered; the room id is echoed in every case.
    struct Case {
        std::int32_t roomId;
        std::int32_t result;
        std::int32_t networkLine;
    } const cases[] = {
        {1001, 0, 1},  // 欢乐大厅
        {1005, 0, 2},  // 新手交流区
        {1006, 0, 3},  // 深夜电台
        {9999, 1, 0},  // missing
        {1007, 2, 0},  // closed
    };
    for (const Case& c : cases) {
        const RoomQueryAnswer answer = queryRoom(identity, c.roomId);
        EXPECT_EQ(answer.result, c.result) << c.roomId;
        EXPECT_EQ(answer.roomId, c.roomId);
        EXPECT_EQ(answer.networkLine, c.networkLine) << c.roomId;
    }
    SessionIdentity forged = identity;
    // XOR with a value other than zero always yields a different key, so the forged one can't
    // happen to equal the real one.
    forged.sessionKey ^= 0x5A5A;
    EXPECT_EQ(queryRoom(forged, 1001).result, 3);
}

TEST_F(HallProtocol, RoomEntryWantsTheRoomPasswordThenLetsTheMemberIn) {
    const LoginAnswer member = login(kDemoMemberId, kDemoPassword);
    const RoomQueryAnswer where = queryRoom(identityOf(member), 1003);
    ASSERT_EQ(where.result, 0);
    ServerLink room(clientLoop_, cipher_);
    room.open();
    room.setServer(loopback(), server_->roomPort(where.networkLine - 1));

    // A missing and a wrong room password get the same refusal, and neither keeps the right one
    // from working on the same link afterwards.
    EXPECT_EQ(enterRoom(room, kDemoMemberId, 1003, "").refusal, kEnterWrongRoomPassword);
    EXPECT_EQ(enterRoom(room, kDemoMemberId, 1003, "1234").refusal, kEnterWrongRoomPassword);
    const EnterRoomAnswer entered = enterRoom(room, kDemoMemberId, 1003, kDemoRoomPassword);
    EXPECT_EQ(entered.refusal, "");
    EXPECT_EQ(entered.roomId, 1003);
    EXPECT_EQ(entered.room.roomId, 1003);
    EXPECT_EQ(entered.room.name, "私密会客室");
    EXPECT_EQ(entered.user.userId, kDemoMemberId);
    EXPECT_EQ(entered.user.nickname, "小明");
    // Entry continues the hall session, so its key comes back unchanged; the entry key is new and
    // belongs to this stay in the room.
    EXPECT_EQ(entered.user.sessionKey, member.sessionKey);
    EXPECT_NE(entered.user.entryKey, 0);
}

TEST_F(HallProtocol, RoomEntryRefusesTheLevelTooLowAndStrangers) {
    // As the client does, the member asks the hall first: refusals go only to proven addresses.
    ASSERT_EQ(queryRoom(identityOf(login(kDemoMemberId, kDemoPassword)), 1004).result, 0);
    ServerLink room(clientLoop_, cipher_);
    room.open();
    // All four requests go to the first room port without asking for each room's line.
    room.setServer(loopback(), server_->roomPort(0));
    EXPECT_EQ(enterRoom(room, kDemoMemberId, 1004, "").refusal, kEnterLevelTooLow);
    // The request carries the VIP's correct password, but only the member has logged in to the
    // hall: a password alone does not open a room.
    EXPECT_EQ(enterRoom(room, kDemoVipId, 1001, "").refusal, kEnterNotLoggedIn);
    EXPECT_EQ(enterRoom(room, kDemoMemberId, 4321, "").refusal, kEnterNoSuchRoom);
    EXPECT_EQ(enterRoom(room, kDemoMemberId, 1007, "").refusal, kEnterRoomClosed);
}

TEST_F(HallProtocol, AProfileChangeNeedsTheCurrentPassword) {
    const LoginAnswer member = login(kDemoMemberId, kDemoPassword);
    ProfileRequest request;
    request.identity = identityOf(member);
    request.nickname = "小明明";
    // A valid session is not enough: the wrong current password is refused even though the
    // identity is genuine.
    request.currentDigest = md5Hex("not it");
    EXPECT_NE(
        readProfileAnswer(ask(hall_, buildProfileRequest(request), cmd::kChangeProfileAnswer)), 0);
    request.currentDigest = md5Hex(kDemoPassword);
    request.newDigest = md5Hex("n3w");
    // The same identity is accepted again, so the refused attempt did not cost the member his
    // session.
    EXPECT_EQ(
        readProfileAnswer(ask(hall_, buildProfileRequest(request), cmd::kChangeProfileAnswer)), 0);
    // A fresh login shows that the new password and the nickname were stored and not merely
    // acknowledged.
    const LoginAnswer again = login(kDemoMemberId, "n3w");
    EXPECT_EQ(again.refusal, "");
    EXPECT_EQ(again.nickname, "小明明");
}

// The media port believes the login key of the answer, quoted as the client quotes it, from the
// session's address and only while the session lasts.
TEST_F(HallProtocol, TheLoginKeyHasNineDigitsAndTheMediaPortBelievesItUntilLogout) {
    const LoginAnswer member = login(kDemoVipId, kDemoPassword);
    const std::string digits = std::to_string(member.loginKey);
    // The decimal text is measured, so the key must lie between 100000000 and 999999999.
    EXPECT_EQ(digits.size(), 9u) << digits;
    LoopbackUdp media;
    // The user id is only a marker here: the answer repeats it, which tells the requests 5, 6 and
    // 7 apart.
    const auto askToPublish = [&](std::int32_t loginKey, std::int32_t userId) {
        media.sendTo(
            buildPublishRequest({mediaKeyText(loginKey, running_.deploy().scrambleKey), userId, 0}),
            server_->mediaPort());
    };
    askToPublish(member.loginKey, 5);
    auto answer = media.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(readPublishAnswer(answer->bytes)->userId, 5);

    // No answer to a logout is awaited; the room query behind it on the same port is handled
    // later, and its result 3 confirms the end.
    hall_.send(buildLogoutRequest(identityOf(member), 4242));
    EXPECT_EQ(queryRoom(identityOf(member), 1001).result, 3);  // the logout is through
    // A second, living session is needed to provoke an answer that is sure to come; waiting for
    // silence alone would prove little and cost time.
    const LoginAnswer other = login(kDemoMemberId, kDemoPassword);
    // Sent before request 7, so if the ended key were still believed, the answer for 6 would be
    // the first to arrive.
    askToPublish(member.loginKey, 6);
    askToPublish(other.loginKey, 7);
    answer = media.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(readPublishAnswer(answer->bytes)->userId, 7);  // none for the ended session's key
}

TEST_F(HallProtocol, LogoutEndsTheSession) {
    const LoginAnswer member = login(kDemoMemberId, kDemoPassword);
    hall_.send(buildLogoutRequest(identityOf(member), 4242));
    // The identity is exactly the one the login gave; only the logout lies between it and the
    // refusal.
    EXPECT_EQ(queryRoom(identityOf(member), 1001).result, 3);
}

// A page of another site in the operator's browser, reaching loopback under its own name,
// gives no orders.
TEST_F(HallProtocol, TheOperatorsEndpointTakesOrdersOnlyAddressedToItselfFromNoOtherSite) {
    // The server compares the Host header with its own address and port, so the port chosen for
    // this run has to be part of it.
    const std::string self = "127.0.0.1:" + std::to_string(server_->adminPort());
    // 403 means turned away for where the request comes from. 404 means it got past that check,
    // which is all this test asks of the last two cases: a missing Origin is accepted, and so is
    // the endpoint's own.
    const struct {
        httplib::Headers headers;
        int status;
    } cases[] = {
        {{{"Host", "rebound.example:" + std::to_string(server_->adminPort())}}, 403},
        {{{"Host", self}, {"Origin", "http://rebound.example"}}, 403},
        {{{"Host", self}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Host", self}}, 404},
        {{{"Host", self}, {"Origin", "http://" + self}}, 404},
    };
    httplib::Client admin("127.0.0.1", server_->adminPort());
    for (const auto& c : cases) {
        const auto answer = admin.Post("/announce?text=hello", c.headers, "", "text/plain");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << c.headers.begin()->second;
    }
}

TEST_F(HallProtocol, TheOperatorListsSessionsAndOrdersARestart) {
    login(kDemoVipId, kDemoPassword);
    httplib::Client admin("127.0.0.1", server_->adminPort());
    const auto sessions = admin.Get("/sessions");
    ASSERT_TRUE(sessions);
    // The session's address follows the user id. The search stops at the colon, since the client's
    // port differs from run to run.
    EXPECT_NE(sessions->body.find(std::to_string(kDemoVipId) + " 127.0.0.1:"), std::string::npos)
        << sessions->body;

    // 10004 is a seeded account but has not logged in, so there is no session to send the order
    // to.
    const auto unknown = admin.Post("/restart?user=10004");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    const auto sent = admin.Post("/restart?user=" + std::to_string(kDemoVipId));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    // The order comes unasked on the link that logged in, so it is awaited without a request.
    const auto order = await(hall_, cmd::kRestartOrder);
    ASSERT_TRUE(order);
    EXPECT_EQ(readRestartOrder(*order), kDemoVipId);
}

// The silence rule on virtual time: the server runs on a manual loop that the test pumps.
TEST(HallSilence, ASessionSilentForMoreThanFiveMinutesEndsAndAKeepAliveKeepsItUp) {
    TempFolder home;
    ServerOptions options = freePortOptions(home.path());
    options.demo = true;
    const DeploySettings deploy = DeploySettings::developmentDefaults();
    // Time on this loop moves only when the test advances it, so minutes of silence cost nothing.
    // Nothing runs in the background either: the server handles datagrams only while the test
    // pumps the loop.
    ManualEventLoop serverLoop;
    KivServer server(serverLoop, options, deploy);
    server.start();
    ManualEventLoop clientLoop;
    const TEncrypt cipher(deploy.messageKey);
    ServerLink hall(clientLoop, cipher);
    hall.open();
    hall.setServer(loopback(), server.hallPort());
    // Sends a request and pumps the server until a record comes back. The datagrams cross real
    // sockets, so the deadline is in real time, while runPending leaves the virtual clock where it
    // is. The first record is returned whatever its code.
    const auto ask = [&](const HallRecord& request) {
        hall.send(request);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            serverLoop.runPending();
            if (auto inbound = hall.takeRecord()) return inbound->record;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "no answer";
        return Record{};
    };
    const LoginAnswer login =
        readLoginAnswer(ask(buildLoginRequest({kDemoMemberId, 1, md5Hex(kDemoPassword), 0})));
    SessionIdentity identity{kDemoMemberId, 0, 0, login.sessionKey, login.sessionWord};

    // Ten seconds short of the limit, twice. With five minutes as the limit that makes 290 s and
    // another 290 s, 580 s in all, so the session can only still be alive because the keep-alive
    // restarted the count.
    serverLoop.advance(HallSessions::kSilenceLimitMs - 10000);
    const KeepAliveAnswer renewed = readKeepAliveAnswer(ask(buildKeepAliveRequest(identity)));
    identity.sessionKey = renewed.sessionKey;
    identity.sessionWord = renewed.sessionWord;
    serverLoop.advance(HallSessions::kSilenceLimitMs - 10000);
    EXPECT_EQ(readRoomQueryAnswer(ask(buildRoomQuery(identity, 1001))).result, 0);

    // Silent sessions are cleared by a periodic sweep, so one sweep interval on top of the limit
    // makes sure that a sweep has come after the session ran out.
    serverLoop.advance(HallSessions::kSilenceLimitMs + HallServer::kSweepIntervalMs);
    EXPECT_EQ(readRoomQueryAnswer(ask(buildRoomQuery(identity, 1001))).result, 3);
}

// The login answer carries the word filter; a long one once outgrew what a new address may
// be sent, so that nobody could log in from a new address at all.
TEST(HallWordFilter, ALoginFromANewAddressIsAnsweredWhateverTheWordFilter) {
    TempFolder home;
    ServerOptions options = freePortOptions(home.path());
    // 4000 bytes make the login answer far larger than the request that asks for it, which is the
    // case an answer budget for new addresses could hold back.
    options.wordFilter = std::string(4000, 'w');
    const DeploySettings deploy = DeploySettings::developmentDefaults();
    ManualEventLoop serverLoop;
    KivServer server(serverLoop, options, deploy);
    server.start();
    ManualEventLoop clientLoop;
    const TEncrypt cipher(deploy.messageKey);
    ServerLink hall(clientLoop, cipher);
    hall.open();
    hall.setServer(loopback(), server.hallPort());
    // The very first datagram from this address, so nothing has yet shown that it reads its
    // answers.
    hall.send(buildLoginRequest({}));
    std::optional<ServerLink::Inbound> answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop is pumped but never advanced, so the answer has to go out at once and not after
    // some waiting period in virtual time.
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        serverLoop.runPending();
        answer = hall.takeRecord();
        std::this_thread::yield();
    }
    ASSERT_TRUE(answer);
    // Compares the whole text, so a filter that was cut to fit would fail too.
    EXPECT_EQ(readLoginAnswer(answer->record).wordFilter, options.wordFilter);
}

}  // namespace
}  // namespace kiv
