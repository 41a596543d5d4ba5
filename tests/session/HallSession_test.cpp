/*
 * Runs HallSession against a recording link and view on a manual clock, from probing the hall
 * servers through login, room entry and closing to reconnecting after a loss. A test queues an
 * answer on FakeLink and advances the loop; the session's queue tick takes it, then sends requests
 * that land in link.sent or calls the view, whose fields the test reads. Order matters: a probe
 * answer comes before the login answer, and a room query answer before the entry answer, because
 * it selects the port. HallReconnect adds a silence limit, so that lost servers and rooms are
 * tried again.
 */
#include "session/HallSession.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "foundation/ManualEventLoop.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two different servers, so a test can tell that traffic goes to the one that answered and not
// simply to the first in the list.
constexpr std::uint32_t kServerA = 0x0100007F;
constexpr std::uint32_t kServerB = 0x0200007F;
constexpr std::uint16_t kPortHall = 8100;

struct Sent {
    Bytes record;
    std::uint32_t address;
    std::uint16_t port;
    std::int32_t code() const { return recordCommand(record); }
};

// Stands in for the network: outgoing records pile up in sent, and takeRecord hands out what a
// test queued with receive, oldest first. Queued records wait there until a queue tick of the
// session asks for them, so receive alone changes nothing in the hall.
class FakeLink : public HallLink {
public:
    void send(std::span<const std::uint8_t> record, std::uint32_t address,
              std::uint16_t port) override {
        // The span only borrows the caller's bytes, so the record is copied to stay readable for
        // checks made much later.
        sent.push_back({Bytes(record.begin(), record.end()), address, port});
    }
    std::optional<Inbound> takeRecord() override {
        if (inbound.empty()) return std::nullopt;
        Inbound next = std::move(inbound.front());
        inbound.pop_front();
        return next;
    }
    LinkSignals linkSignals() const override { return signals; }
    // An arrival also counts as heard, as the real link counts what it accepted.
    void receive(Bytes record, std::uint32_t from = kServerA) {
        inbound.push_back({std::move(record), from, kPortHall});
        ++signals.heardRecords;
    }
    // Gives back copies taken at the time of the call. A result held in a variable does not grow
    // with later sends, so tests ask again after further traffic.
    std::vector<Sent> withCode(std::int32_t code) const {
        std::vector<Sent> found;
        for (const Sent& s : sent) {
            if (s.code() == code) found.push_back(s);
        }
        return found;
    }

    std::vector<Sent> sent;
    std::deque<Inbound> inbound;
    LinkSignals signals;
};

// Records what the session shows, mostly as lists so that repeated calls are counted, and as
// single values where only the latest state matters. Captions and texts are joined with a bar,
// which lets one string comparison check both. An empty status means that it was hidden, or that
// nothing was shown yet.
class FakeView : public HallView {
public:
    void setCaption(const std::string& text) override { windowCaption = text; }
    void showStatus(std::string_view text) override { status = std::string(text); }
    void hideStatus() override { status.clear(); }
    void showMessage(std::string_view caption, std::string_view text) override {
        messages.push_back(std::string(caption) + "|" + std::string(text));
    }
    // Returns at once with the prepared answer, unlike a real box that waits for the user.
    // Agreement is the default; a test that wants a refusal clears answerOk before the click.
    bool confirm(std::string_view caption, std::string_view text) override {
        questions.push_back(std::string(caption) + "|" + std::string(text));
        return answerOk;
    }
    void loggedIn(const LoginAnswer& answer) override { login = answer; }
    void loginFailed(std::string_view text, bool refused) override {
        loginFailures.push_back(std::string(refused ? "refused|" : "unanswered|") +
                                std::string(text));
    }
    void openHallPage(const std::string& address) override { hallPage = address; }
    void openRoom(const AcceptedRoom& room) override { opened.push_back(room); }
    void showRoom(std::int32_t roomId) override { shown = roomId; }
    void closeRoom(std::int32_t roomId) override { closed.push_back(roomId); }
    void setRoomTabs(const std::vector<std::string>& names) override { tabs = names; }
    void askRoomPassword(std::int32_t roomId) override { passwordAsked.push_back(roomId); }
    void showUpgradeNotice(std::int32_t roomId) override { upgradeShown.push_back(roomId); }
    void profileAnswered(std::int32_t result) override {
        // Recorded before the hook runs, so a hook that looks at the list already finds its own
        // answer in it.
        profileResults.push_back(result);
        if (duringAnswer) duringAnswer();
    }
    void closeWindow() override { ++closes; }
    void restartProgram() override { ++restarts; }
    void connectionInterrupted() override { ++interruptions; }
    void reconnected() override { ++reconnections; }
    void rejoinRoom(const AcceptedRoom& room) override { rejoined.push_back(room); }

    bool answerOk = true;
    std::string windowCaption;
    std::string status;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::optional<LoginAnswer> login;
    std::vector<std::string> loginFailures;
    std::string hallPage;
    std::vector<AcceptedRoom> opened;
    std::optional<std::int32_t> shown;
    std::vector<std::int32_t> closed;
    std::vector<std::string> tabs;
    std::vector<std::int32_t> passwordAsked;
    std::vector<std::int32_t> upgradeShown;
    std::vector<std::int32_t> profileResults;
    int closes = 0;
    int restarts = 0;
    int interruptions = 0;
    int reconnections = 0;
    std::vector<AcceptedRoom> rejoined;
    // Runs after a profile answer is shown: a slow view, or a modal box opened there.
    std::function<void()> duringAnswer;
};

// An accepted login has no refusal text. The four numbered values differ from each other, so a
// mix-up while copying them into the user record would show. The spaces around the page and the
// picture prefix are there to be trimmed by the session.
LoginAnswer acceptedLogin(std::int32_t userId, std::int32_t rights) {
    LoginAnswer answer;
    answer.userId = userId;
    answer.sessionKey = 500;
    answer.sessionWord = 6;
    answer.loginKey = 4242;
    answer.hallPage = " http://hall/page ";
    answer.roomPicturePrefix = " http://pics/ ";
    answer.nickname = "me";
    answer.value314 = 1;
    answer.value316 = 2;
    answer.value318 = 3;
    answer.value322 = 4;
    answer.userType = 2;
    answer.memberLevel = 3;
    answer.rights = rights;
    answer.wordFilter = "x|y";
    return answer;
}

// An empty refusal means that entry is granted; any other text is the server's reason, and the
// session reacts to its wording. The room name is derived from the number, 1001 giving room1001,
// which the tab and message checks rely on.
Bytes enterAnswer(std::int32_t roomId, std::string refusal = {}) {
    EnterRoomAnswer answer;
    answer.roomId = roomId;
    answer.refusal = std::move(refusal);
    answer.room.roomId = roomId;
    answer.room.name = "room" + std::to_string(roomId);
    answer.user.userId = 7;
    return buildEnterRoomAnswer(answer);
}

// Holds a session for user 7 with two hall servers and three room ports, built but not started.
// Tests that need a logged-in hall call connectAndLogIn first, then openRoom for each room.
class Hall : public ::testing::Test {
protected:
    Hall() {
        user.userId = 7;
        user.passwordDigest = "e14fcd72fc01736928c70c08a0328de5";
        settings.hallServers = {kServerA, kServerB};
        settings.portHall = kPortHall;
        settings.roomPorts = {9001, 9002, 9003};
        settings.hallUrlId = 3;
        settings.applicationTitle = "聊天室";
        settings.hasVideoDevice = true;
        hall = std::make_unique<HallSession>(loop, link, view, settings, user);
    }

    // One queue tick hands over one record.
    void deliver(Bytes record, std::uint32_t from = kServerA) {
        link.receive(std::move(record), from);
        loop.advance(100);
    }

    void connectAndLogIn(std::int32_t userId = 7, std::int32_t rights = 0) {
        hall->start();
        // Arrives before the first probe round is due, and the session accepts it all the same, so
        // no probes are sent in this set-up. The answer comes from the second server, which
        // becomes the hall server for the rest of the test.
        deliver(buildProbeAnswer(), kServerB);
        deliver(buildLoginAnswer(acceptedLogin(userId, rights)), kServerB);
        // Drops the login traffic, so that later counts cover only what the test itself causes.
        link.sent.clear();
    }

    // A room link clicked well after every earlier click, answered by both servers.
    void openRoom(std::int32_t roomId) {
        loop.advance(3000);
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // without the room.
        ASSERT_TRUE(hall->navigate("kivroomid:" + std::to_string(roomId) + ",0"));
        deliver(buildRoomQueryAnswer({0, roomId, 2}), kServerB);
        deliver(enterAnswer(roomId), kServerB);
    }

    // The session works on the loop, link, view and user record and sends its logout from the
    // destructor. It is therefore declared last, which destroys it first, while the others still
    // exist. The start value of 5000 is also used by the keep-alive test to find the timer's
    // phase.
    ManualEventLoop loop{5000};
    FakeLink link;
    FakeView view;
    OwnUserRecord user;
    HallSettings settings;
    std::unique_ptr<HallSession> hall;
};

// One round has gone out by 3000 ms and three by 9000 ms, with two servers in each, so six probes
// in total. The failure is due only one more interval later, at 12000 ms, which leaves the last
// round time to be answered. It reaches the view as an unanswered login and not as a message box.
TEST_F(Hall, ProbesEveryServerForThreeRoundsThenReportsTheTimeOut) {
    EXPECT_EQ(view.windowCaption, "房间大厅(7)");
    EXPECT_EQ(view.status, "准备初始化大厅");
    hall->start();
    loop.advance(3000);
    ASSERT_EQ(link.withCode(cmd::kHallProbe).size(), 2u);
    EXPECT_EQ(link.sent[0].address, kServerA);
    EXPECT_EQ(link.sent[1].address, kServerB);
    EXPECT_EQ(link.sent[1].port, kPortHall);
    EXPECT_EQ(link.sent[0].record.size(), 75u);
    EXPECT_EQ(readHallHeader(link.sent[0].record).userId, 7);
    EXPECT_EQ(view.status, "获取服务器信息中");
    loop.advance(6000);
    EXPECT_EQ(link.withCode(cmd::kHallProbe).size(), 6u);
    EXPECT_TRUE(view.messages.empty());
    loop.advance(3000);
    EXPECT_EQ(view.loginFailures, std::vector<std::string>{"unanswered|连接超时！"});
    EXPECT_TRUE(view.messages.empty());
    loop.advance(60000);
    EXPECT_EQ(link.withCode(cmd::kHallProbe).size(), 6u);
    EXPECT_EQ(link.withCode(cmd::kKeepAlive).size(), 0u);  // never connected
    EXPECT_FALSE(hall->connected());
}

TEST_F(Hall, TheFirstProbeAnswerSelectsTheServerAndStartsTheLogin) {
    hall->start();
    loop.advance(3000);
    link.receive(buildProbeAnswer(), kServerB);
    link.receive(buildProbeAnswer(), kServerA);
    // Both answers are already queued when this tick runs. The one that came first decides,
    // although the other server stands first in the settings.
    loop.advance(100);
    EXPECT_TRUE(hall->connected());
    EXPECT_EQ(hall->hallServer(), kServerB);
    EXPECT_EQ(view.status, "得到应答，与服务器建立连接");
    const auto logins = link.withCode(cmd::kLogin);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].address, kServerB);
    EXPECT_EQ(logins[0].port, kPortHall);
    const LoginRequest request = readLoginRequest(logins[0].record);
    EXPECT_EQ(request.userId, 7);
    EXPECT_EQ(request.passwordDigest, user.passwordDigest);
    EXPECT_EQ(request.hallUrlId, 3);
    EXPECT_EQ(request.instanceKey, hall->instanceKey());
    loop.advance(100);  // the second answer changes nothing
    EXPECT_EQ(hall->hallServer(), kServerB);
    EXPECT_EQ(link.withCode(cmd::kLogin).size(), 1u);
    // Long enough for several more rounds; the count must stay at the single round sent before the
    // answer.
    loop.advance(20000);
    EXPECT_EQ(link.withCode(cmd::kHallProbe).size(), 2u);  // probing stopped
}

TEST_F(Hall, AnAcceptedLoginFillsTheOwnUserRecordAndOpensTheHallPage) {
    hall->start();
    deliver(buildProbeAnswer(), kServerB);
    LoginAnswer answer = acceptedLogin(7, 0x21);
    // Angle brackets are dropped and the text ends at the line break, so the tags leave their
    // letters behind: b张三/b. The view and the user record must both get the cleaned form.
    answer.nickname = "<b>张三</b>\r\nsecond line";
    deliver(buildLoginAnswer(answer), kServerB);
    EXPECT_EQ(view.status, "正在初始化大厅页面 ");
    ASSERT_TRUE(view.login.has_value());
    EXPECT_EQ(view.login->nickname, "b张三/b");
    EXPECT_EQ(view.login->loginKey, 4242);
    EXPECT_EQ(view.login->wordFilter, "x|y");
    EXPECT_EQ(view.login->roomPicturePrefix, "http://pics/");
    EXPECT_EQ(user.userId, 7);
    EXPECT_EQ(user.nickname, "b张三/b");
    EXPECT_EQ(user.value101, 1);
    EXPECT_EQ(user.value103, 2);
    EXPECT_EQ(user.value107, 3);
    EXPECT_EQ(user.value111, 4);
    EXPECT_EQ(user.userType, 2);
    EXPECT_EQ(user.memberLevel, 3);
    EXPECT_EQ(user.rights, 0x21);
    EXPECT_EQ(user.sessionKey, 500);
    EXPECT_EQ(user.sessionWord, 6);
    // The page comes from the answer with its spaces trimmed; the user number and the digest are
    // appended as parameters.
    EXPECT_EQ(view.hallPage,
              "http://hall/page?UserID=7&password=e14fcd72fc01736928c70c08a0328de5&IsHide=1");
    EXPECT_EQ(view.closes, 0);
}

TEST_F(Hall, ARefusedLoginGivesWayToTheLoginDialogWithTheCleanedText) {
    hall->start();
    deliver(buildProbeAnswer(), kServerB);
    LoginAnswer answer;
    // The leading space checks the trimming, and the rest is cleaned like a nickname. The prefix
    // "refused" tells this case from a server that never answered, and the session must leave both
    // the window and the message box alone.
    answer.refusal = " <i>密码错误</i>\r\nmore";
    deliver(buildLoginAnswer(answer), kServerB);
    EXPECT_EQ(view.loginFailures, std::vector<std::string>{"refused|i密码错误/i"});
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.closes, 0);
    EXPECT_FALSE(view.login.has_value());
    EXPECT_TRUE(hall->requestClose());
    // Silent from now on: nothing more is handled, no keep-alive and no logout go out.
    link.sent.clear();
    deliver(buildLoginAnswer(acceptedLogin(7, 0)), kServerB);
    loop.advance(60000);
    EXPECT_FALSE(view.login.has_value());
    hall.reset();
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(Hall, KeepAlivesRunEveryThirtySecondsAndTheirLossClosesTheHall) {
    connectAndLogIn();
    // Moves to the next multiple of 30000 ms after the start at 5000. Connecting took 200 ms, so
    // the tick is 5200 and the advance 29800, which ends exactly on the first keep-alive at 35000.
    loop.advance(30000 - ((loop.tick() - 5000) % 30000));
    auto alive = link.withCode(cmd::kKeepAlive);
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(alive[0].address, kServerB);
    EXPECT_EQ(alive[0].record.size(), 32u);
    EXPECT_EQ(readRoomHeader(alive[0].record).userId, 7);
    EXPECT_EQ(readRoomHeader(alive[0].record).sessionKey, 500);

    // The answer replaces the session key and word in the user record, and its arrival also
    // restarts the time allowed without an answer.
    deliver(buildKeepAliveAnswer({777, 8}), kServerB);
    EXPECT_EQ(user.sessionKey, 777);
    EXPECT_EQ(user.sessionWord, 8);
    const Tick answeredAt = loop.tick();
    // The answer was handled at 35100, so at 335000 only 299900 ms have passed and the hall stays
    // open. The keep-alive due at 365000 finds 329900 ms, more than the limit of 300000, and
    // closes it. The loss is thus noticed up to one keep-alive interval late.
    loop.advance(300000 - 100);
    EXPECT_EQ(view.closes, 0);
    loop.advance(30000);
    ASSERT_EQ(view.closes, 1);
    EXPECT_GT(ticksSince(loop.tick(), answeredAt), 300000u);
    EXPECT_EQ(view.messages, std::vector<std::string>{"提示|您因为网络连接超时而退出房间"});
    const auto sentBefore = link.sent.size();
    loop.advance(120000);
    EXPECT_EQ(link.sent.size(), sentBefore);  // queue and keep-alive timers stopped
}

// With no keep-alives there are no answers to wait for, so the limit of 300000 ms must not apply
// to a guest; three times that span passes here.
TEST_F(Hall, AGuestNeverSendsKeepAlivesAndIsNeverTimedOut) {
    user.userId = 0;
    user.passwordDigest.clear();
    connectAndLogIn(0);
    EXPECT_EQ(view.windowCaption, "房间大厅(游客登录)");
    loop.advance(900000);
    EXPECT_TRUE(link.withCode(cmd::kKeepAlive).empty());
    EXPECT_EQ(view.closes, 0);
}

TEST_F(Hall, AcceptedEntryOpensTheRoomOnTheLinesPort) {
    connectAndLogIn();
    loop.advance(3000);
    EXPECT_FALSE(hall->navigate("http://example.com/"));
    // The number after the comma becomes the hide flag of the entry request. navigate returns true
    // for a link the hall handles itself and false for an ordinary page address.
    EXPECT_TRUE(hall->navigate("kivroomid:1001,1"));
    const auto queries = link.withCode(cmd::kWhereIsRoom);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(readRoomQueryRoomId(queries[0].record), 1001);
    EXPECT_EQ(queries[0].address, kServerB);
    EXPECT_EQ(view.status, "正在获取服务器信息");

    deliver(buildRoomQueryAnswer({0, 1001, 3}), kServerB);
    const auto enters = link.withCode(cmd::kEnterRoom);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].address, kServerB);
    EXPECT_EQ(enters[0].port, 9003);
    const EnterRoomRequest request = readEnterRoomRequest(enters[0].record);
    EXPECT_EQ(request.userId, 7);
    EXPECT_EQ(request.nickname, "me");
    EXPECT_EQ(request.roomId, 1001);
    EXPECT_EQ(request.roomPassword, "");
    EXPECT_TRUE(request.hasVideoDevice);
    EXPECT_EQ(request.hideFlag, 1);
    EXPECT_EQ(view.status, "请求得到房间信息");

    deliver(enterAnswer(1001), kServerB);
    ASSERT_EQ(view.opened.size(), 1u);
    EXPECT_EQ(view.opened[0].answer.room.name, "room1001");
    EXPECT_EQ(view.opened[0].serverAddress, kServerB);
    EXPECT_EQ(view.opened[0].serverPort, 9003);
    EXPECT_EQ(view.opened[0].openRooms, std::vector<std::int32_t>{1001});
    EXPECT_EQ(view.tabs, std::vector<std::string>{"room1001"});
    EXPECT_EQ(view.shown, 1001);
    EXPECT_EQ(view.windowCaption, "聊天室  房间号:1001  用户号:7");
    EXPECT_EQ(view.status, "");

    // The first answer used up the pending entry, so a repeated one must not open a second window
    // for the same room.
    deliver(enterAnswer(1001), kServerB);  // a repeated answer
    EXPECT_EQ(view.opened.size(), 1u);
}

// Results 1 to 4 have their own texts, while 5 shows nothing. The status line is hidden in each
// case, since otherwise it would go on announcing a request that has ended.
TEST_F(Hall, RoomQueryRefusalsShowTheirTexts) {
    connectAndLogIn();
    const struct {
        std::int32_t result;
        std::vector<std::string> messages;
    } cases[] = {
        {1, {"提示|房间不存在"}},
        {2, {"提示|房间服务器关闭！"}},
        {3, {"提示|用户未登陆大厅！"}},
        {4, {"提示|您的号码只能进人气房间！"}},
        {5, {}},
    };
    for (const auto& c : cases) {
        view.messages.clear();
        deliver(buildRoomQueryAnswer({c.result, 1001, 1}), kServerB);
        EXPECT_EQ(view.messages, c.messages) << c.result;
        EXPECT_EQ(view.status, "") << c.result;
    }
    deliver(buildRoomQueryAnswer({0, 1001, 4}), kServerB);  // no such network line
    EXPECT_TRUE(link.withCode(cmd::kEnterRoom).empty());
}

TEST_F(Hall, EntryRefusalsAskForThePasswordOrAnUpgradeOrShowTheText) {
    connectAndLogIn();
    loop.advance(3000);
    hall->navigate("kivroomid:1001,0");
    deliver(buildRoomQueryAnswer({0, 1001, 2}), kServerB);
    // The first refusal of this kind only asks for the password, because the user has not typed
    // one yet and a message about a wrong one would confuse.
    deliver(enterAnswer(1001, "房间密码错误"), kServerB);
    EXPECT_EQ(view.passwordAsked, std::vector<std::int32_t>{1001});
    EXPECT_EQ(view.status, "");

    EXPECT_TRUE(view.messages.empty());

    // Goes straight to the entry request on the port learned from the earlier query, 9002, without
    // asking again where the room is.
    hall->sendRoomPassword(1001, "secret");
    const auto enters = link.withCode(cmd::kEnterRoom);
    ASSERT_EQ(enters.size(), 2u);
    EXPECT_EQ(enters[1].port, 9002);
    EXPECT_EQ(readEnterRoomRequest(enters[1].record).roomPassword, "secret");
    // A typed password refused: said so, and asked again.
    deliver(enterAnswer(1001, "房间密码错误"), kServerB);
    EXPECT_EQ(view.messages, std::vector<std::string>{"提示|房间密码错误，请重新输入！"});
    EXPECT_EQ(view.passwordAsked, (std::vector<std::int32_t>{1001, 1001}));
    view.messages.clear();

    deliver(enterAnswer(1001, "您的等级不够进入该房间"), kServerB);
    EXPECT_EQ(view.upgradeShown, std::vector<std::int32_t>{1001});
    deliver(enterAnswer(1001, "满员"), kServerB);
    EXPECT_EQ(view.messages, std::vector<std::string>{"提示|满员"});
    EXPECT_TRUE(view.opened.empty());
}

// Two limits apply to clicks. At 400 ms the second click passes for a double click and is dropped
// silently; at 1400 ms a click is refused with a message. The last click comes 3000 ms after the
// refused one and is let through.
TEST_F(Hall, ClicksWithinHalfASecondEnterOnceAndAClickWithinThreeSecondsIsRefused) {
    connectAndLogIn();
    loop.advance(3000);
    hall->navigate("kivroomid:1001,0");
    loop.advance(400);
    hall->navigate("kivroomid:1001,0");
    EXPECT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 1u);
    EXPECT_TRUE(view.messages.empty());

    loop.advance(1000);
    hall->navigate("kivroomid:1002,0");
    EXPECT_EQ(view.messages, std::vector<std::string>{"进入房间|登录房间太快，请等一会再登录！"});
    EXPECT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 1u);

    loop.advance(3000);
    hall->navigate("kivroomid:1002,0");
    EXPECT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 2u);
}

// A link with the room prefix is taken by the hall even when its number is unusable, so navigate
// returns true and the browser does not follow it. The prefix is matched with its case, which
// makes the capital form an ordinary address.
TEST_F(Hall, LinksWithoutACommaOrAValidRoomEnterNothing) {
    connectAndLogIn();
    loop.advance(3000);
    for (const char* link_text :
         {"kivroomid:1001", "kivroomid:abc,0", "kivroomid:-4,0", "kivroomid:0,1"}) {
        EXPECT_TRUE(hall->navigate(link_text)) << link_text;
    }
    EXPECT_FALSE(hall->navigate("KIVROOMID:1001,0"));
    EXPECT_TRUE(link.withCode(cmd::kWhereIsRoom).empty());
}

TEST_F(Hall, AnOpenRoomIsShownWithoutServerTraffic) {
    // Bit 0 of the rights allows more than one room; without it the second openRoom would first
    // ask to close the other one.
    connectAndLogIn(7, 1);
    openRoom(1001);
    openRoom(1002);
    const auto sentBefore = link.sent.size();
    loop.advance(3000);
    hall->navigate("kivroomid:1001,0");
    EXPECT_EQ(link.sent.size(), sentBefore);
    EXPECT_EQ(view.shown, 1001);
    EXPECT_EQ(view.opened.size(), 2u);
}

TEST_F(Hall, WithoutRightZeroASecondRoomNeedsTheFirstClosed) {
    connectAndLogIn(7, 0);
    openRoom(1001);
    // Declining must stop before any traffic: the one query counted below is the one that opened
    // room 1001.
    view.answerOk = false;
    loop.advance(3000);
    hall->navigate("kivroomid:1002,0");
    EXPECT_EQ(view.questions,
              std::vector<std::string>{
                  "进入房间|您的权限不够，不能进入更多房间, 是否关闭当前开启房间？"});
    EXPECT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 1u);

    view.answerOk = true;
    openRoom(1002);
    EXPECT_EQ(view.closed, std::vector<std::int32_t>{1001});
    EXPECT_EQ(hall->openRooms(), std::vector<std::int32_t>{1002});
}

// Agreeing to close a room is only a promise, carried out once the new room has accepted the user.
// A refusal drops the promise and leaves 1002 open and on show. Closing at the click instead would
// leave the user with no room at all.
TEST_F(Hall, ARefusedEntryKeepsTheRoomTheUserAgreedToGiveUp) {
    connectAndLogIn(7, 0);
    openRoom(1002);
    loop.advance(3000);
    hall->navigate("kivroomid:1004,0");
    ASSERT_EQ(view.questions.size(), 1u);
    deliver(buildRoomQueryAnswer({0, 1004, 2}), kServerB);
    deliver(enterAnswer(1004, "您的等级不够进入该房间"), kServerB);
    EXPECT_EQ(view.upgradeShown, std::vector<std::int32_t>{1004});
    EXPECT_TRUE(view.closed.empty());
    EXPECT_EQ(hall->openRooms(), std::vector<std::int32_t>{1002});
    EXPECT_EQ(view.shown, 1002);

    // A later entry the user did not agree to close anything for closes nothing.
    deliver(enterAnswer(1004), kServerB);
    EXPECT_TRUE(view.closed.empty());
}

TEST_F(Hall, WithRightZeroTheQuestionComesOnlyAtFiveRooms) {
    connectAndLogIn(7, 1);
    for (std::int32_t room = 1001; room <= 1005; ++room) openRoom(room);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(hall->openRooms().size(), 5u);
    // Five rooms are open, so the sixth asks and the default answer agrees. The room opened first,
    // 1001, gives way, and the new one is added at the end of the list and of the tabs.
    openRoom(1006);
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(hall->openRooms(), (std::vector<std::int32_t>{1002, 1003, 1004, 1005, 1006}));
    EXPECT_EQ(view.tabs, (std::vector<std::string>{"room1002", "room1003", "room1004", "room1005",
                                                   "room1006"}));
}

// A closing room stays in the list for 1000 ms, checked here at 900 and at 1000. Until then the
// window itself may not close either. Afterwards the last room in the list is shown, and the
// closing notice, if one is set, appears as a question.
TEST_F(Hall, ARoomClosesOneSecondAfterItAsksAndTheLastRoomIsShown) {
    connectAndLogIn(7, 1);
    openRoom(1001);
    openRoom(1002);
    openRoom(1003);
    hall->setClosingNotice("bye");
    hall->roomClosing(1002);
    EXPECT_FALSE(hall->requestClose());  // not ready while a room closes
    loop.advance(900);
    EXPECT_TRUE(view.closed.empty());
    loop.advance(100);
    EXPECT_EQ(view.closed, std::vector<std::int32_t>{1002});
    EXPECT_EQ(view.tabs, (std::vector<std::string>{"room1001", "room1003"}));
    EXPECT_EQ(view.shown, 1003);
    EXPECT_EQ(view.questions, std::vector<std::string>{"提示|bye"});
    // A number that is not open must not start the closing delay or repeat the notice.
    hall->roomClosing(4242);  // not open
    loop.advance(2000);
    EXPECT_EQ(view.closed.size(), 1u);
}

TEST_F(Hall, ClosingTheWindowWhileARoomIsOnShowClosesOnlyThatRoom) {
    connectAndLogIn(7, 1);
    openRoom(1001);
    // False keeps the window open: with a room on show the request applies to that room, which
    // closes a second later without a question because no notice is set. With no room left, the
    // next request asks whether to leave the program, and the answer decides.
    EXPECT_FALSE(hall->requestClose());
    EXPECT_EQ(view.windowCaption, "房间大厅(7)");
    loop.advance(1000);
    EXPECT_EQ(view.closed, std::vector<std::int32_t>{1001});
    EXPECT_TRUE(view.questions.empty());

    view.answerOk = false;
    EXPECT_FALSE(hall->requestClose());
    EXPECT_EQ(view.questions, std::vector<std::string>{"退出程序|您确定退出聊天室吗？"});
    view.answerOk = true;
    EXPECT_TRUE(hall->requestClose());
}

// The order carries a user number, and one for user 8 has no effect on user 7. After the matching
// order requestClose agrees at once, so no question can hold up the restart.
TEST_F(Hall, TheRestartOrderForUsClosesWithoutAskingAndRestarts) {
    connectAndLogIn();
    deliver(buildRestartOrder(8), kServerB);
    EXPECT_EQ(view.restarts, 0);
    deliver(buildRestartOrder(7), kServerB);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(view.restarts, 1);
    EXPECT_TRUE(hall->requestClose());
    EXPECT_TRUE(view.questions.empty());
}

TEST_F(Hall, ProfileAnswersGoToTheViewAndRequestsToTheHallServer) {
    connectAndLogIn();
    ProfileRequest request;
    request.identity.userId = 7;
    request.nickname = "new";
    hall->sendProfileChange(request);
    const auto sent = link.withCode(cmd::kChangeProfile);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, kServerB);
    EXPECT_EQ(readProfileRequest(sent[0].record).nickname, "new");
    deliver(buildProfileAnswer(1), kServerB);
    EXPECT_EQ(view.profileResults, std::vector<std::int32_t>{1});
}

TEST_F(Hall, DestructionLogsOutOnlyWhenConnected) {
    connectAndLogIn();
    const std::int32_t key = hall->instanceKey();
    // The logout is sent from the destructor, so the session has to go before the link is checked.
    // It carries the instance key and the session key, which were read or set while the hall was
    // still there.
    hall.reset();
    const auto logouts = link.withCode(cmd::kLogout);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].address, kServerB);
    EXPECT_EQ(logouts[0].record.size(), 32u);
    EXPECT_EQ(readLogoutInstanceKey(logouts[0].record), key);
    EXPECT_EQ(readHallHeader(logouts[0].record).sessionKey, 500);

    FakeLink otherLink;
    { HallSession never(loop, otherLink, view, settings, user); }
    EXPECT_TRUE(otherLink.sent.empty());
}

// Taking one record per tick would spread these 50 answers over five seconds. A tick instead goes
// on while records are waiting and its time budget lasts, and it must keep their order.
TEST_F(Hall, ARushOfAnswersIsHandledWithinOneQueueTick) {
    connectAndLogIn();
    for (std::int32_t result = 0; result < 50; ++result)
        link.receive(buildProfileAnswer(result), kServerB);
    loop.advance(100);
    ASSERT_EQ(view.profileResults.size(), 50u);
    for (std::int32_t result = 0; result < 50; ++result)
        EXPECT_EQ(view.profileResults[static_cast<std::size_t>(result)], result);
}

TEST_F(Hall, SlowAnswersEndTheQueueTickAtTheBudget) {
    static_assert(HallSession::kDispatchBudgetMs == 8, "two answers of 5 ms fill a tick");
    connectAndLogIn();
    // Each answer costs 5 ms. After the first, 5 of the 8 ms are used and the tick goes on; after
    // the second it stands at 10 and stops. Five answers therefore come as two, two and one.
    view.duringAnswer = [this] { loop.spend(5); };
    for (std::int32_t result = 0; result < 5; ++result)
        link.receive(buildProfileAnswer(result), kServerB);
    loop.advance(100);
    EXPECT_EQ(view.profileResults.size(), 2u);
    // The next tick comes 100 ms after this one ended, which is now.
    loop.advance(99);
    EXPECT_EQ(view.profileResults.size(), 2u);
    loop.advance(1);
    EXPECT_EQ(view.profileResults.size(), 4u);
    loop.advance(100);
    EXPECT_EQ(view.profileResults, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}

// The box opens inside a handler, so the queue timer fires again while the first answer is still
// being handled. The session must not hand out the next answer then, or handlers would run inside
// each other and out of order.
TEST_F(Hall, AModalBoxInAHandlerHoldsTheQueueUntilItCloses) {
    connectAndLogIn();
    std::optional<std::size_t> answersWhileOpen;
    view.duringAnswer = [&] {
        // Only the first answer opens the box; the later ones return here.
        if (answersWhileOpen) return;
        loop.advance(10000);  // the box's own event loop runs the timers
        answersWhileOpen = view.profileResults.size();
    };
    for (std::int32_t result = 0; result < 3; ++result)
        link.receive(buildProfileAnswer(result), kServerB);
    loop.advance(100);
    EXPECT_EQ(answersWhileOpen, 1u);
    EXPECT_EQ(view.profileResults.size(), 1u);
    // The 10000 ms in the box also used up the budget of that tick, so the two remaining answers
    // come with the next one.
    loop.advance(100);
    EXPECT_EQ(view.profileResults, (std::vector<std::int32_t>{0, 1, 2}));
}

// A record the hall acts on must not be dropped, however full the queue is, since nothing would
// replace it. When the hall learns to handle another command, its code belongs in the first list.
TEST_F(Hall, OnlyRecordsTheHallIgnoresMayBeShed) {
    for (const std::int32_t code :
         {cmd::kHallProbeAnswer, cmd::kKeepAliveAnswer, cmd::kLoginAnswer, cmd::kRestartOrder,
          cmd::kChangeProfileAnswer, cmd::kWhereIsRoomAnswer, cmd::kEnterRoomAnswer}) {
        EXPECT_FALSE(HallSession::mayShed(newRecord(code, 40))) << code;
    }
    for (const std::int32_t code :
         {cmd::kHallProbe, cmd::kPublicChatLine, cmd::kMemberEntered, 0}) {
        EXPECT_TRUE(HallSession::mayShed(newRecord(code, 40))) << code;
    }
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

constexpr std::uint32_t kSilenceMs = 15000;

// The hall with a watch on its link, as the programs run it.
class HallReconnect : public Hall {
protected:
    HallReconnect() {
        // The base class has already built a session without this limit, so it is set here and the
        // session is built again. The first one was never connected and sends no logout when it is
        // replaced.
        settings.silenceMs = kSilenceMs;
        hall = std::make_unique<HallSession>(loop, link, view, settings, user);
    }

    // Moves the clock in small steps until `count` probe rounds went out, or `limitMs` passed;
    // the time of each round's first probe, after the first moment of the call.
    std::vector<Tick> probeRounds(std::size_t count, std::uint32_t limitMs) {
        // A round sends one probe to each server at the same moment, so a growing count is taken
        // as one round, whatever the number of servers. Probes sent before the call are left out
        // through seen. The clock moves in steps of 50 ms, so a recorded time can be up to that
        // much late, and fewer rounds than asked for come back when the limit is reached.
        std::vector<Tick> rounds;
        std::size_t seen = link.withCode(cmd::kHallProbe).size();
        for (std::uint32_t spent = 0; spent < limitMs && rounds.size() < count; spent += 50) {
            loop.advance(50);
            const std::size_t now = link.withCode(cmd::kHallProbe).size();
            if (now > seen) rounds.push_back(loop.tick());
            seen = now;
        }
        return rounds;
    }

    // Silence until the hall counts itself cut off.
    void loseTheServer() {
        // The watch looks only every kCheckMs, so the loss can be noticed that much after the
        // limit. The check for exactly one interruption means that a test can use this once per
        // view.
        loop.advance(kSilenceMs + LinkWatch::kCheckMs);
        ASSERT_EQ(view.interruptions, 1);
    }
};

TEST_F(HallReconnect, ASilentServerIsProbedThenTheHallIsInterruptedAtTheSetSilence) {
    connectAndLogIn();
    // Past half the limit the hall sends a keep-alive ahead of its 30 second schedule, to give a
    // quiet but living server a chance to answer.
    loop.advance(kSilenceMs / 2 + LinkWatch::kCheckMs);
    EXPECT_EQ(link.withCode(cmd::kKeepAlive).size(), 1u) << "an early keep-alive as a probe";
    // Together with the first step this makes kSilenceMs less one check interval, just short of
    // the limit. The next step ends one interval beyond it, so the loss must fall in between.
    loop.advance(kSilenceMs / 2 - 2 * LinkWatch::kCheckMs);
    EXPECT_EQ(view.interruptions, 0);
    loop.advance(2 * LinkWatch::kCheckMs);
    EXPECT_EQ(view.interruptions, 1);
    EXPECT_EQ(view.status, "与服务器的连接中断，正在重新连接…");
    EXPECT_TRUE(hall->reconnecting());
    EXPECT_FALSE(hall->connected());
    EXPECT_TRUE(view.loginFailures.empty());
}

TEST_F(HallReconnect, TheHallServersAreProbedAgainAfterWaitsThatDoubleUpToThirtySeconds) {
    connectAndLogIn();
    loseTheServer();
    const Tick lost = loop.tick();
    const std::vector<Tick> rounds = probeRounds(8, 200000);
    // The waits double from 1000 to 16000 ms, and the next is held at 30000 instead of 32000. They
    // add up to 121 seconds, well within the 200 seconds allowed above.
    const std::uint32_t steps[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    ASSERT_EQ(rounds.size(), std::size(steps));
    Tick previous = lost;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const std::uint32_t waitMs = rounds[i] - previous;
        // The rounds are seen at 50 ms steps.
        EXPECT_LE(waitMs, steps[i] + 50) << "round " << i;
        // A wait may be up to a fifth shorter than its step but not longer. The first round may
        // therefore come 800 to 1000 ms after the loss, and the 50 ms of the clock steps widen
        // this to 750 to 1050.
        EXPECT_GE(waitMs + 50, steps[i] - steps[i] / 5) << "round " << i;
        previous = rounds[i];
    }
    // Every configured server, each time.
    EXPECT_EQ(link.withCode(cmd::kHallProbe).size(), 2 * rounds.size());
}

TEST_F(HallReconnect, TheLoginComesBackWithItsKeyAndTheLostRoomsAreEnteredAgainInTheirWindows) {
    connectAndLogIn(7, 1);
    openRoom(1001);
    openRoom(1002);
    link.sent.clear();
    const std::int32_t key = hall->instanceKey();
    loseTheServer();
    // Reported in the opposite order to their opening, so the checks below can tell the order of
    // loss from the order in the room list.
    hall->roomInterrupted(1002);
    hall->roomInterrupted(1001);
    EXPECT_TRUE(link.withCode(cmd::kWhereIsRoom).empty()) << "rooms wait for the login";
    ASSERT_EQ(probeRounds(1, 2000).size(), 1u);
    // The other server answers this time. Login and room queries must follow it, while the
    // instance key stays the one the session had before the loss.
    deliver(buildProbeAnswer(), kServerA);
    const auto logins = link.withCode(cmd::kLogin);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].address, kServerA);
    EXPECT_EQ(readLoginRequest(logins[0].record).instanceKey, key);
    EXPECT_EQ(readLoginRequest(logins[0].record).passwordDigest, user.passwordDigest);

    deliver(buildLoginAnswer(acceptedLogin(7, 1)), kServerA);
    EXPECT_EQ(view.reconnections, 1);
    EXPECT_FALSE(hall->reconnecting());
    // One room at a time, in the order they were lost.
    auto queries = link.withCode(cmd::kWhereIsRoom);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(readRoomQueryRoomId(queries[0].record), 1002);
    deliver(buildRoomQueryAnswer({0, 1002, 3}), kServerA);
    deliver(enterAnswer(1002), kServerA);
    queries = link.withCode(cmd::kWhereIsRoom);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(readRoomQueryRoomId(queries[1].record), 1001);
    deliver(buildRoomQueryAnswer({0, 1001, 1}), kServerA);
    deliver(enterAnswer(1001), kServerA);

    ASSERT_EQ(view.rejoined.size(), 2u);
    EXPECT_EQ(view.rejoined[0].answer.roomId, 1002);
    EXPECT_EQ(view.rejoined[0].serverAddress, kServerA);
    EXPECT_EQ(view.rejoined[0].serverPort, 9003);
    EXPECT_EQ(view.rejoined[1].answer.roomId, 1001);
    EXPECT_EQ(view.rejoined[1].serverPort, 9001);
    EXPECT_EQ(view.opened.size(), 2u) << "no new windows";
    EXPECT_EQ(hall->openRooms(), (std::vector<std::int32_t>{1001, 1002}));
    EXPECT_TRUE(view.closed.empty());
    // Nothing left to do: no more queries, whatever the clock does.
    loop.advance(5000);
    EXPECT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 2u);
}

// A refusal is final even during reconnecting, unlike silence, which leads to another round. The
// hall goes quiet and lets the window close without a question, although a room was still open.
TEST_F(HallReconnect, ARefusedLoginAfterTheLossReturnsToTheLoginDialog) {
    connectAndLogIn();
    openRoom(1001);
    loseTheServer();
    ASSERT_EQ(probeRounds(1, 2000).size(), 1u);
    deliver(buildProbeAnswer(), kServerB);
    LoginAnswer refused;
    refused.refusal = "密码错误";
    deliver(buildLoginAnswer(refused), kServerB);
    EXPECT_EQ(view.loginFailures, std::vector<std::string>{"refused|密码错误"});
    EXPECT_TRUE(hall->requestClose());
    const std::size_t sent = link.sent.size();
    loop.advance(120000);
    EXPECT_EQ(link.sent.size(), sent) << "no more attempts";
}

TEST_F(HallReconnect, ARoomTheServerNoLongerLetsInClosesWithALineSayingWhy) {
    // The first two cases end with the query answer, so they have no entry answer. The message
    // names the room, because the user may have several open and did not ask for this entry.
    const struct {
        const char* what;
        Bytes queryAnswer;
        std::optional<Bytes> enterAnswer;
        std::string line;
    } cases[] = {
        {"room gone", buildRoomQueryAnswer({1, 1001, 0}), std::nullopt,
         "提示|无法重新进入房间「room1001」：房间不存在"},
        {"room closed", buildRoomQueryAnswer({2, 1001, 0}), std::nullopt,
         "提示|无法重新进入房间「room1001」：房间服务器关闭！"},
        {"entry refused", buildRoomQueryAnswer({0, 1001, 1}), enterAnswer(1001, "您已被禁止进入"),
         "提示|无法重新进入房间「room1001」：您已被禁止进入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view = FakeView{};
        link.sent.clear();
        // The session of the previous case is destroyed by this assignment and sends its logout;
        // connectAndLogIn clears it from the link again. The view is reset in place, so references
        // to it stay valid.
        hall = std::make_unique<HallSession>(loop, link, view, settings, user);
        connectAndLogIn(7, 1);
        openRoom(1001);
        openRoom(1002);
        link.sent.clear();
        hall->roomInterrupted(1001);
        // The hall is still logged in, so the room needs no new login, but it too waits before the
        // first try, 1000 ms at most.
        loop.advance(1000);
        ASSERT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 1u) << "after the first wait";
        deliver(c.queryAnswer);
        if (c.enterAnswer) deliver(*c.enterAnswer);
        EXPECT_EQ(view.closed, std::vector<std::int32_t>{1001});
        EXPECT_EQ(view.messages, std::vector<std::string>{c.line});
        EXPECT_EQ(hall->openRooms(), std::vector<std::int32_t>{1002});
        EXPECT_TRUE(view.rejoined.empty());
        EXPECT_TRUE(view.loginFailures.empty()) << "the hall itself stays";
    }
}

TEST_F(HallReconnect, ARoomThatHearsFromItsServerBeforeItsTurnIsNotEnteredAgain) {
    connectAndLogIn();
    openRoom(1001);
    link.sent.clear();
    hall->roomInterrupted(1001);
    hall->roomBack(1001);
    // Goes well beyond the first wait, so an entry still planned would have sent its query by now.
    loop.advance(5000);
    EXPECT_TRUE(link.withCode(cmd::kWhereIsRoom).empty());
}

TEST_F(HallReconnect, AGuestsHallIsNotWatchedButARoomQueryItsServerNoLongerKnowsLogsInAgain) {
    user.userId = 0;
    hall = std::make_unique<HallSession>(loop, link, view, settings, user);
    connectAndLogIn(0);
    openRoom(1001);
    // Ten times the limit without a single record. Watching a guest's link for silence would cut
    // off a healthy hall, since no keep-alive draws answers from the server.
    loop.advance(10 * kSilenceMs);
    EXPECT_EQ(view.interruptions, 0) << "a guest's hall link is silent by design";
    link.sent.clear();
    hall->roomInterrupted(1001);
    loop.advance(1000);
    ASSERT_EQ(link.withCode(cmd::kWhereIsRoom).size(), 1u);
    // Result 3 means that the server does not know the login. On a click it shows a message, but
    // while a lost room is being entered again it starts the reconnecting of the hall, and the
    // room stays open for its turn after the new login.
    deliver(buildRoomQueryAnswer({3, 1001, 0}));
    EXPECT_EQ(view.interruptions, 1);
    EXPECT_TRUE(view.closed.empty());
    EXPECT_TRUE(view.messages.empty());
}

}  // namespace
}  // namespace kiv
