/*
 * Drives a room session with a hand-advanced clock, a fake link and a fake view, and checks what
 * it sends, shows and closes. Records reach it by two ways: queued on the link and taken by the
 * timer tick, where timing and order matter, or passed straight to dispatch(), where just the
 * handling of one record matters. Most records are built by writing fields at fixed byte offsets,
 * so these tests also pin down the wire layout. The account figures are shared with the session by
 * reference, so a test can set them and read them back directly.
 */
#include "room/RoomSession.h"
#include "room/texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "RoomFakes.h"
#include "chat/ChatRelays.h"
#include "foundation/ManualEventLoop.h"

namespace kiv {
namespace {

using test::Bytes;
using test::message;

constexpr std::int32_t kOwnId = 100;
constexpr std::int32_t kRoomId = 4321;
constexpr std::uint32_t kServer = 0x0100007F;

// Keeps the session unbuilt until started(), so a test can change the room or the user first. What
// the session does is read from the link, the view, the figures and the two lists filled by its
// callbacks.
class RoomSessionTest : public ::testing::Test {
protected:
    RoomSessionTest() {
        user.userId = kOwnId;
        user.entryKey = 77;
        user.userType = 2;
        room.roomId = kRoomId;
        room.name = "大厅";
        room.networkLine = 2;
        // The tag and the second line are there to be dropped: the news line shown after the start
        // is just "news".
        room.note = "<b>news</b>\r\nmore";
        room.welcomeStyle = "color:red;";
        figures.coins = 5;
    }
    // Starts the room without any join answer, so the session key stays 0 until a test supplies
    // one. A repeated call builds the new session before the old one is destroyed, and what the
    // old one sends on leaving stays in the same fake link. No silence is set, so the link watch
    // stays out of these tests.
    RoomSession& started() {
        session = std::make_unique<RoomSession>(
            loop, link, view,
            RoomSettings{.roomPorts = {20011, 20022, 20033},
                         .clientId = 9,
                         .adapterAddress = "00AABBCCDDEE"},
            figures,
            Roster::Setup{.levelFormat = {},
                          .fileExists = [](const auto&) { return false; },
                          .programFolder = {}});
        session->setOnRoomClose([this](std::int32_t id) { closedRooms.push_back(id); });
        session->setOnClosingNotice([this](std::string text) { notices.push_back(text); });
        session->start(user, room, kServer);
        return *session;
    }
    void advanceTicks(std::uint32_t ticks) {
        for (std::uint32_t i = 0; i < ticks; ++i) loop.advance(RoomSession::kTimerIntervalMs);
    }
    std::size_t keepAlives() const { return link.withCode(cmd::kKeepAlive).size(); }
    // Leaves the result at offset 16 unset, which reads as success; a 3 there gives the failure
    // line. Each answer shows exactly one line naming its room id, so lines can be counted and
    // ordered as records.
    static Bytes bookmarkAnswer(std::int32_t roomId) {
        Bytes answer = message(cmd::kBookmarkAnswer, 20);
        test::Fill(answer).putI32(12, roomId);
        return answer;
    }

    ManualEventLoop loop{1000};
    test::FakeRoomLink link;
    test::FakeRoomView view;
    AccountFigures figures;
    OwnUserRecord user;
    RoomDescriptor room;
    std::unique_ptr<RoomSession> session;
    std::vector<std::int32_t> closedRooms;
    std::vector<std::string> notices;
};

TEST_F(RoomSessionTest, StartJoinsOnThePortOfTheNetworkLine) {
    RoomSession& s = started();
    EXPECT_EQ(link.address, kServer);
    EXPECT_EQ(link.port, 20022);
    EXPECT_EQ(view.caption, "(4321)大厅");
    EXPECT_EQ(view.newsLine, "news");
    EXPECT_EQ(view.coins, 5);
    const auto joins = link.withCode(cmd::kJoin);
    ASSERT_EQ(joins.size(), 1U);
    ASSERT_EQ(joins[0].size(), 76U);
    const RecordReader join(joins[0]);
    EXPECT_EQ(join.getI32(8), kOwnId);
    EXPECT_EQ(join.getI32(12), kRoomId);
    EXPECT_EQ(join.getI32(16), 77);
    EXPECT_EQ(join.getI32(20), 0);
    EXPECT_EQ(join.getI32(26), 9);
    EXPECT_EQ(join.getSs(30, 12), "00AABBCCDDEE");
    s.start(user, room, kServer);  // a second start does nothing
    EXPECT_EQ(link.withCode(cmd::kJoin).size(), 1U);
}

TEST_F(RoomSessionTest, UnknownNetworkLineLeavesPortZero) {
    room.networkLine = 4;
    started();
    EXPECT_EQ(link.port, 0);
}

// The tick count has to pass 1000 before a keep-alive goes out, and it starts again after each
// one. The second therefore comes at tick 2002, not 2000.
TEST_F(RoomSessionTest, KeepAliveOnThe1001stTickNotThe1000th) {
    started();
    advanceTicks(1000);
    EXPECT_EQ(keepAlives(), 0U);
    advanceTicks(1);
    ASSERT_EQ(keepAlives(), 1U);
    EXPECT_EQ(link.withCode(cmd::kKeepAlive)[0].size(), 32U);
    advanceTicks(1000);
    EXPECT_EQ(keepAlives(), 1U);
    advanceTicks(1);
    EXPECT_EQ(keepAlives(), 2U);
}

TEST_F(RoomSessionTest, TimeOutOnlyAtTheFirstKeepAliveAfterTheSilenceMark) {
    started();
    // Ten keep-alive rounds of 1001 ticks are 300300 ms: the tenth is past the mark.
    advanceTicks(1001 * 9);
    EXPECT_TRUE(view.boxes.empty());
    // Brings the total to 10009 ticks, or 300270 ms, one tick before the tenth keep-alive. Nothing
    // happens yet because the time-out is looked at just when a keep-alive is due.
    advanceTicks(1000);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(closedRooms.empty());
    advanceTicks(1);
    ASSERT_EQ(view.boxes.size(), 1U);
    EXPECT_EQ(view.boxes[0], "提示|您因为网络连接超时而退出房间");
    EXPECT_EQ(closedRooms, (std::vector<std::int32_t>{kRoomId}));
    // Two more keep-alives would fall in these 2002 ticks. The count of 10 also shows that the
    // round which found the time-out still sent its own keep-alive.
    advanceTicks(2002);  // the timer stays off
    EXPECT_EQ(keepAlives(), 10U);
}

// The answer arrives after five rounds, so at tick 10010, where the unanswered session times out,
// the silence is only about half as long. The answer also replaces the session key, and the next
// keep-alive quotes 1234 at offset 20.
TEST_F(RoomSessionTest, KeepAliveAnswerHoldsTheTimeOutOff) {
    started();
    advanceTicks(1001 * 5);
    Bytes answer = message(cmd::kKeepAliveAnswer, 26);
    test::Fill writer(answer);
    writer.putI32(20, 1234);
    writer.putI16(24, 56);
    link.inbound.push_back(answer);
    advanceTicks(1001 * 5);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(session->identity().sessionKey, 1234);
    EXPECT_EQ(RecordReader(link.sent.back()).getI32(20), 1234);
}

// The limit on a tick is time spent, not a number of records. Showing a line costs nothing on this
// clock, so all hundred fit in one tick.
TEST_F(RoomSessionTest, ABurstIsHandledWithinOneTickInArrivalOrder) {
    started();
    for (std::int32_t id = 1; id <= 100; ++id) link.inbound.push_back(bookmarkAnswer(id));
    advanceTicks(1);
    ASSERT_EQ(view.lines.size(), 100U);
    EXPECT_EQ(view.lines.front().text, "【系统】：|收藏房间1成功！|");
    EXPECT_EQ(view.lines.back().text, "【系统】：|收藏房间100成功！|");
    EXPECT_TRUE(link.inbound.empty());
}

// The budget is checked between records, so a tick ends after the record that reaches it. With 3
// ms a line, 3 and 6 ms are under the budget of 8 and 9 ms is over it, which gives three lines a
// tick and one left for the fourth.
TEST_F(RoomSessionTest, SlowHandlersEndTheTickAtTheBudgetAndTheRestFollowInOrder) {
    static_assert(RoomSession::kDispatchBudgetMs == 8, "the expected tick sizes assume 8 ms");
    const struct {
        std::uint32_t spendMs;  // per line shown
        std::vector<std::size_t> linesPerTick;
    } cases[] = {
        {0, {10}},
        {1, {8, 2}},
        {3, {3, 3, 3, 1}},
        {8, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // one record a tick even past the budget
        {45, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spendMs);
        // Also drops the hook of the previous case, which refers to a list that ended with that
        // pass of the loop.
        view = {};
        link.inbound.clear();
        started();
        std::vector<Tick> shownAt;
        view.duringLine = [&] {
            // Noted before the time is spent, so two lines of the same tick lie one line's cost
            // apart.
            shownAt.push_back(loop.tick());
            loop.spend(c.spendMs);
        };
        for (std::int32_t id = 1; id <= 10; ++id) link.inbound.push_back(bookmarkAnswer(id));
        // Long enough for the slowest pattern of one line a tick: at 45 ms a line, ten rounds of
        // 75 ms.
        loop.advance(10 * (RoomSession::kTimerIntervalMs + c.spendMs));
        ASSERT_EQ(view.lines.size(), 10U);
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(view.lines[i].text,
                      "【系统】：|收藏房间" + std::to_string(i + 1) + "成功！|");
        // A tick's lines are shown back to back; the next tick comes a whole interval later.
        std::vector<std::size_t> perTick{1};
        for (std::size_t i = 1; i < shownAt.size(); ++i) {
            // With 3 ms lines, the gap inside a tick is 3 ms, while the gap to the next tick is 3
            // ms plus the whole interval. The first line is already counted, so the loop starts at
            // the second.
            if (ticksSince(shownAt[i], shownAt[i - 1]) >= RoomSession::kTimerIntervalMs) {
                perTick.push_back(1);
            } else {
                ++perTick.back();
            }
        }
        EXPECT_EQ(perTick, c.linesPerTick);
    }
}

TEST_F(RoomSessionTest, AModalBoxInAHandlerHoldsTheQueueUntilItCloses) {
    started();
    for (std::int32_t id = 1; id <= 5; ++id) link.inbound.push_back(bookmarkAnswer(id));
    std::optional<std::size_t> linesWhileOpen;
    view.duringLine = [&] {
        // Opens the box for the first line alone. The other four then cost no time and fit
        // together into the next tick.
        if (linesWhileOpen) return;
        // The box's own event loop runs the program's timers for ten seconds.
        loop.advance(10000);
        linesWhileOpen = view.lines.size();
    };
    advanceTicks(1);
    EXPECT_EQ(linesWhileOpen, 1U);
    EXPECT_EQ(view.lines.size(), 1U);  // the box spent the tick's budget
    advanceTicks(1);
    EXPECT_EQ(view.lines.size(), 5U);
    EXPECT_EQ(view.lines.back().text, "【系统】：|收藏房间5成功！|");
}

// The notice appears at the tick after the link first reports shed records. A later rise to 900
// adds no second line, so a flooded room is not flooded further by its own warnings.
TEST_F(RoomSessionTest, ShedChatLinesAreToldOnceInThePrivateView) {
    started();
    advanceTicks(3);
    EXPECT_TRUE(view.lines.empty());
    link.shed = 40;
    advanceTicks(1);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].pane, ChatPane::Private);
    EXPECT_EQ(view.lines[0].kind, "system2");
    EXPECT_EQ(view.lines[0].text, "【系统】：|房间消息太多，部分聊天内容未能显示|");
    EXPECT_EQ(session->shedRecords(), 40U);
    link.shed = 900;
    advanceTicks(100);
    EXPECT_EQ(view.lines.size(), 1U);
}

// Each tick lasts 39 ms here, so the 1001st starts at 30 + 1000 * 39 = 39030 ms. A keep-alive
// timed by the clock would have gone out near 30030 ms; this one waits for the tick count.
TEST_F(RoomSessionTest, KeepAliveCountsTicksEvenWhenEveryTickSpendsItsBudget) {
    started();
    view.duringLine = [this] { loop.spend(3); };
    // Three records for each of 1001 ticks and three to spare, so the queue cannot run dry and
    // shorten a tick before the keep-alive is due.
    for (std::int32_t id = 0; id < 3 * 1001 + 3; ++id) link.inbound.push_back(bookmarkAnswer(id));
    // Each tick shows three lines in 9 ms; the next one comes 30 ms after it ended.
    const std::uint32_t tickMs = RoomSession::kTimerIntervalMs + 9;
    loop.advance(RoomSession::kTimerIntervalMs + 1000 * tickMs - 1);
    EXPECT_EQ(view.lines.size(), 3U * 1000);
    EXPECT_EQ(keepAlives(), 0U);
    loop.advance(1);
    EXPECT_EQ(keepAlives(), 1U);
    EXPECT_TRUE(view.boxes.empty());
}

// Covers codes out of range on both sides, a wrong magic number and a record too short for its
// header. Each must return false and show nothing.
TEST_F(RoomSessionTest, DispatcherDropsBadCodesAndMagic) {
    RoomSession& s = started();
    EXPECT_FALSE(s.dispatch(message(100000, 40)));
    EXPECT_FALSE(s.dispatch(message(-8005, 40)));
    Bytes wrongMagic = message(cmd::kRoomRestartNotice, 40);
    test::Fill(wrongMagic).putI32(0, 824157);
    EXPECT_FALSE(s.dispatch(wrongMagic));
    EXPECT_FALSE(s.dispatch(Bytes{0x5C, 0x93}));
    EXPECT_TRUE(view.lines.empty());
    // The same code and size as the record refused above, now with its magic intact, so the
    // refusal was due to the magic alone.
    EXPECT_TRUE(s.dispatch(message(cmd::kRoomRestartNotice, 40)));
}

// Blank is judged after trimming: an empty text, spaces and a bare line break all count as no
// welcome. The answer is still used, as its session key 99 is taken.
TEST_F(RoomSessionTest, JoinAnswerWithEmptyWelcomesShowsNoWelcome) {
    room.welcome = {"", "  ", "\r\n"};
    RoomSession& s = started();
    Bytes answer = message(cmd::kJoinAnswer, 186);
    test::Fill(answer).putI32(20, 99);
    s.dispatch(answer);
    EXPECT_EQ(s.identity().sessionKey, 99);
    EXPECT_TRUE(view.lines.empty());
}

// Of each welcome just the first line is kept, without tags, and an empty one in the middle is
// passed over. The room's style goes into the font tag, and the notice about the 15 second pause
// comes after the welcomes.
TEST_F(RoomSessionTest, JoinAnswerShowsWelcomesThenDelayNotice) {
    room.welcome = {"<b>hi</b>\r\nrest", "", "two"};
    room.chatIntervalSeconds = 15;
    RoomSession& s = started();
    s.dispatch(message(cmd::kJoinAnswer, 186));
    ASSERT_EQ(view.lines.size(), 3U);
    EXPECT_EQ(
        view.lines[0].text,
        "<FONT STYLE=\"margin-left: 5px;display: block;color:red;\">☆房间提示☆:hi</FONT><BR>");
    EXPECT_EQ(
        view.lines[1].text,
        "<FONT STYLE=\"margin-left: 5px;display: block;color:red;\">☆房间提示☆:two</FONT><BR>");
    EXPECT_EQ(view.lines[2].kind, "system2");
    EXPECT_EQ(view.lines[2].text,
              "【系统】:|您是注册用户，您进房间15秒后才能发公聊信息，公聊的间隔时间是15秒！|");
}

// A reason of spaces must read like no reason, or the line would name an empty cause. A real
// reason is trimmed before it goes into the text.
TEST_F(RoomSessionTest, RestartNoticeWithAndWithoutReason) {
    struct Case {
        std::string reason;
        std::string line;
    };
    const Case cases[] = {{"", "【系统】：|10分钟之后房间重启！|"},
                          {"   ", "【系统】：|10分钟之后房间重启！|"},
                          {" 维护 ", "【系统】：|由于维护,10分钟之后房间重启！|"}};
    RoomSession& s = started();
    for (const Case& c : cases) {
        // The reason is a short string: one length byte at offset 16, then room for 255
        // characters.
        Bytes notice = message(cmd::kRoomRestartNotice, 16 + 1 + 255);
        test::Fill(notice).putSs(16, 255, c.reason);
        s.dispatch(notice);
        ASSERT_FALSE(view.lines.empty());
        EXPECT_EQ(view.lines.back().kind, "system2");
        EXPECT_EQ(view.lines.back().text, c.line);
    }
}

// The line is shown although offset 8 names member 555. The balance 1 at offset 20 belongs to that
// member too, so our own coins must stay at 5.
TEST_F(RoomSessionTest, RechargeLineEvenForAnotherMember) {
    RoomSession& s = started();
    Bytes change = message(cmd::kCoinBalanceChange, 24);
    test::Fill writer(change);
    writer.putI32(8, 555);
    writer.putI32(16, 7);
    writer.putI32(20, 1);
    s.dispatch(change);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].kind, "system4");
    EXPECT_EQ(view.lines[0].text, "【系统】：||您的币不足，请充值！");
    EXPECT_EQ(figures.coins, 5);
}

// Coins go from 5 to 40, 70 and 71, while the change for member 555 is ignored. The score is set
// to 8 and raised by 3 to 11; the increment of -9 is dropped, not subtracted. The view must end
// with the same two figures as the account.
TEST_F(RoomSessionTest, AccountFiguresFollowTheirMessages) {
    RoomSession& s = started();
    Bytes other = message(cmd::kCoinBalanceChange, 24);
    test::Fill(other).putI32(8, 555);
    test::Fill(other).putI32(20, 40);
    s.dispatch(other);
    EXPECT_EQ(figures.coins, 5);
    Bytes own = other;
    test::Fill(own).putI32(8, kOwnId);
    s.dispatch(own);
    EXPECT_EQ(figures.coins, 40);
    Bytes both = message(cmd::kAccountFigures, 24);
    test::Fill(both).putI32(16, 70);
    test::Fill(both).putI32(20, 8);
    s.dispatch(both);
    Bytes score = message(cmd::kScoreIncrement, 30);
    test::Fill(score).putI32(8, kOwnId);
    test::Fill(score).putI32(26, 3);
    s.dispatch(score);
    test::Fill(score).putI32(26, -9);
    s.dispatch(score);
    Bytes balance = message(cmd::kCoinBalance, 24);
    test::Fill(balance).putI32(20, 71);
    s.dispatch(balance);
    EXPECT_EQ(figures.coins, 71);
    EXPECT_EQ(figures.score, 11);
    EXPECT_EQ(view.coins, 71);
    EXPECT_EQ(view.score, 11);
    s.queryAccount();
    const auto queries = link.withCode(cmd::kAccountQuery);
    ASSERT_EQ(queries.size(), 1U);
    EXPECT_EQ(queries[0].size(), 16U);
    EXPECT_EQ(RecordReader(queries[0]).getI32(12), kRoomId);
}

// Two below the maximum plus 5 would overflow a signed 32-bit value, which is undefined in C++.
// The score must stop at the maximum instead.
TEST_F(RoomSessionTest, ScoreIncrementStopsAtTheTopOfItsRange) {
    RoomSession& s = started();
    figures.score = std::numeric_limits<std::int32_t>::max() - 2;
    Bytes score = message(cmd::kScoreIncrement, 30);
    test::Fill(score).putI32(8, kOwnId);
    test::Fill(score).putI32(26, 5);
    s.dispatch(score);
    EXPECT_EQ(figures.score, std::numeric_limits<std::int32_t>::max());
}

TEST_F(RoomSessionTest, AnnouncementLosesTagsAndKeepsWithinTheMessage) {
    RoomSession& s = started();
    Bytes announce = message(cmd::kSystemAnnouncement, 221 + 12);
    test::Fill writer(announce);
    // The stated length is far larger than the 12 bytes of text that follow, so the reader has to
    // cut it to the end of the record. What remains loses its tags and line break, leaving "hey".
    writer.putI32(217, 1 << 30);  // runs far past the end
    const std::string text = "<i>hey</i>\r\n";
    std::copy(text.begin(), text.end(), announce.begin() + 221);
    s.dispatch(announce);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].text,
              "<font style=\"font:10pt 宋体;color:#ff0000\">系统公告：hey</FONT></BR>");
}

// Reasons 10 and 4 each show their own line and close the view once. Reason 3 shows nothing and
// closes nothing, so an unlisted reason must not throw the user out.
TEST_F(RoomSessionTest, ForcedExitReasons) {
    struct Case {
        std::uint8_t reason;
        std::string line;
        int closed;
    };
    const Case cases[] = {{10, "【系统】：|你已在其它地方登录此房间|", 1},
                          {4, "【系统】：| 房间关闭，请退出房间|", 1},
                          {3, "", 0}};
    for (const Case& c : cases) {
        // Clears lines and close count from the previous case, since lines[0] and an exact count
        // are compared below.
        view = {};
        RoomSession& s = started();
        Bytes exit = message(cmd::kForcedExit, 25);
        test::Fill(exit).putU8(20, c.reason);
        s.dispatch(exit);
        EXPECT_EQ(view.closed, c.closed);
        EXPECT_EQ(view.lines.empty() ? "" : view.lines[0].text, c.line);
    }
}

// Some negative kicker ids select a fixed text, and an ordinary id is named together with its
// nickname. With -2 there is no notice at all, yet the room closes as in the other cases.
TEST_F(RoomSessionTest, OwnKickTextsByKicker) {
    struct Case {
        std::int32_t kicker;
        std::vector<std::string> notices;
    };
    const Case cases[] = {{-3, {"由于房间关闭，你被系统请出大厅房间！"}},
                          {-4, {"你被系统强制请出大厅房间！"}},
                          {-2, {}},
                          {42, {"你被 boss(42) 踢出大厅房间"}}};
    for (const Case& c : cases) {
        notices.clear();
        closedRooms.clear();
        RoomSession& s = started();
        Bytes kick = message(cmd::kMemberKicked, 83);
        test::Fill writer(kick);
        writer.putI32(8, c.kicker);
        writer.putSs(16, 30, "boss");
        // The id of the kicked member sits at offset 48, one byte after the end of the 31-byte
        // name field. In the public chat relay the id after the name starts at 47, so the two
        // layouts cannot share offsets.
        writer.putI32(48, kOwnId);
        s.dispatch(kick);
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(closedRooms, (std::vector<std::int32_t>{kRoomId}));
    }
}

// A kick is told to the whole room, so the id at offset 48 has to be compared with our own before
// anything closes.
TEST_F(RoomSessionTest, KickOfAnotherMemberDoesNotCloseTheRoom) {
    RoomSession& s = started();
    Bytes kick = message(cmd::kMemberKicked, 83);
    test::Fill(kick).putI32(48, 5);
    s.dispatch(kick);
    EXPECT_TRUE(closedRooms.empty());
}

TEST_F(RoomSessionTest, BookmarkRequestAndFailure) {
    RoomSession& s = started();
    s.bookmarkRoom();
    ASSERT_EQ(link.withCode(cmd::kBookmarkRoom).size(), 1U);
    EXPECT_EQ(link.withCode(cmd::kBookmarkRoom)[0].size(), 26U);
    Bytes answer = message(cmd::kBookmarkAnswer, 20);
    test::Fill(answer).putI32(12, kRoomId);
    // Any answer built by bookmarkAnswer() leaves this result at zero and succeeds; the 3 turns
    // the same message into a failure, shown as system1.
    test::Fill(answer).putI32(16, 3);
    s.dispatch(answer);
    EXPECT_EQ(view.lines.back().kind, "system1");
    EXPECT_EQ(view.lines.back().text, "【系统】：|收藏房间4321失败！|");
}

// The request is tracked until its answer comes, so the tracker goes from one entry to none. If
// the answer did not clear it, the member would later be reported as unanswered.
TEST_F(RoomSessionTest, MemberInformationClearsTheRequest) {
    RoomSession& s = started();
    s.requestMemberInfo(51234);
    ASSERT_EQ(link.withCode(cmd::kMemberInfo).size(), 1U);
    EXPECT_EQ(RecordReader(link.withCode(cmd::kMemberInfo)[0]).getI32(26), 51234);
    EXPECT_EQ(s.tracker().size(), 1U);
    Bytes answer = message(cmd::kMemberInfoAnswer, 20 + 58);
    test::Fill writer(answer);
    writer.putI32(20, 51234);
    // In a nickname just the angle brackets are removed and the x between them stays, unlike chat
    // and announcement texts, where the whole tag goes.
    writer.putSs(24, 30, "<x>ann");
    writer.putI16(57, 1);
    writer.putI16(59, 30);
    writer.putSs(65, 10, "lv2");
    // These last two bytes of the 78-byte record mark the information as not public. The other
    // fields are filled in all the same.
    writer.putI16(76, 1);
    s.dispatch(answer);
    EXPECT_EQ(s.tracker().size(), 0U);
    ASSERT_EQ(view.infos.size(), 1U);
    EXPECT_EQ(view.infos[0].nickname, "xann");
    EXPECT_EQ(sexText(view.infos[0].sex), "女");
    EXPECT_EQ(view.infos[0].age, 30);
    EXPECT_EQ(view.infos[0].levelText, "lv2");
    EXPECT_TRUE(view.infos[0].notPublic);
}

TEST_F(RoomSessionTest, UnansweredMemberInformationIsReported) {
    RoomSession& s = started();
    s.requestMemberInfo(8);
    // At 30 ms a tick this is 12 seconds without an answer. Exactly one line must come of it, so
    // the request is reported once and not again at later ticks.
    advanceTicks(400);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].kind, "system2");
}

// Destroying the session is what leaves the room: it sends one leave request and closes the link
// once, with no separate call needed.
TEST_F(RoomSessionTest, LeavingSendsTheLeaveRequest) {
    started();
    session.reset();
    const auto leaves = link.withCode(cmd::kLeave);
    ASSERT_EQ(leaves.size(), 1U);
    EXPECT_EQ(leaves[0].size(), 26U);
    EXPECT_EQ(link.closes, 1);
}

// The member count is at offset 20 and the records follow from 24. The caption counts the members
// that match the search, so "x" turns it to 0 because "zed" does not contain it.
TEST_F(RoomSessionTest, MemberMessagesReachTheRoster) {
    RoomSession& s = started();
    Bytes list = message(cmd::kMemberList, 24 + MemberRecord::kBytes);
    test::Fill(list).putI32(20, 1);
    test::putMember(list, 24, test::member(9, "zed"));
    s.dispatch(list);
    EXPECT_EQ(s.store().count(), 1U);
    EXPECT_EQ(s.views().caption(RosterViews::kMembers), "用户 /1");
    s.search("x");
    EXPECT_EQ(s.views().caption(RosterViews::kMembers), "用户 /0");
}

// A 9013 relay: speaker, target, whisper flag and the line's text.
Bytes publicRelay(std::int32_t speaker, std::int32_t target, bool whisper, std::string_view text) {
    // The fixed part takes 145 bytes. Its last four, from offset 141, hold the text length, and
    // the text follows without a terminator.
    Bytes bytes = message(cmd::kPublicChatLine, 145 + text.size());
    test::Fill fill(bytes);
    fill.putI32(8, speaker);
    fill.putSs(16, 30, "speaker");
    fill.putI32(47, target);
    fill.putU8(113, whisper ? 1 : 0);
    fill.putI32(141, static_cast<std::int32_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        fill.putU8(145 + i, static_cast<std::uint8_t>(text[i]));
    }
    return bytes;
}

// Speaker, target and whisper flag together decide the pane, or that nothing is shown. Our own
// line is dropped when it comes back from the server, as it would otherwise stand in the view
// twice.
TEST_F(RoomSessionTest, PublicChatRelayGoesToTheViewItAddresses) {
    struct Case {
        std::int32_t speaker;
        std::int32_t target;
        bool whisper;
        std::optional<ChatPane> pane;
    };
    const Case cases[] = {
        {7, 0, false, ChatPane::Public},       // to everybody
        {7, 8, false, ChatPane::Public},       // to another member, openly
        {7, kOwnId, true, ChatPane::Private},  // whispered to us
        {7, 8, true, std::nullopt},            // a whisper between two others
        {kOwnId, 0, false, std::nullopt},      // our own line comes back
    };
    RoomSession& s = started();
    for (const Case& c : cases) {
        view.lines.clear();
        // Marks add up over the cases while the lines are cleared, so each case compares the
        // difference.
        const int marksBefore = view.tabMarks;
        // A true result means the record was accepted, not that a line was shown; the two cases
        // without a pane return true as well.
        EXPECT_TRUE(s.dispatch(publicRelay(c.speaker, c.target, c.whisper, "hi <b>all</b>")));
        // Only a line for us marks the tab.
        EXPECT_EQ(view.tabMarks - marksBefore, c.pane == ChatPane::Private ? 1 : 0)
            << c.speaker << "->" << c.target;
        if (!c.pane) {
            EXPECT_TRUE(view.lines.empty()) << c.speaker << "->" << c.target;
            continue;
        }
        ASSERT_EQ(view.lines.size(), 1U) << c.speaker << "->" << c.target;
        EXPECT_EQ(view.lines[0].pane, *c.pane);
        EXPECT_EQ(view.lines[0].kind, "chat");
        EXPECT_EQ(view.lines[0].text, "speaker:hi all");
    }
}

TEST_F(RoomSessionTest, PrivateChatRelayReachesOnlyItsPair) {
    RoomSession& s = started();
    const auto whisper = [](std::int32_t speaker, std::int32_t target) {
        RelayedChat line;
        line.speakerId = speaker;
        line.speakerName = "speaker";
        line.targetId = target;
        line.whisper = true;
        line.text = "psst";
        return buildPrivateChatRelay(line);
    };
    EXPECT_TRUE(s.dispatch(whisper(7, kOwnId)));
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].pane, ChatPane::Private);
    view.lines.clear();
    // The server may pass on whispers between other members, so the session itself has to keep
    // them out of the view. The record still counts as handled.
    EXPECT_TRUE(s.dispatch(whisper(7, 8)));  // two others, and we lack the right to see it
    EXPECT_TRUE(view.lines.empty());
}

TEST_F(RoomSessionTest, PublicChatRelayWithNegativeLengthShowsNothing) {
    RoomSession& s = started();
    Bytes relay = publicRelay(7, 0, false, "hi");
    // Overwrites the correct length 2 while the text bytes stay in the record. The negative length
    // must be read as no text, not turned into a huge unsigned size.
    test::Fill(relay).putI32(141, -1);
    s.dispatch(relay);
    EXPECT_TRUE(view.lines.empty());
}

}  // namespace
}  // namespace kiv
