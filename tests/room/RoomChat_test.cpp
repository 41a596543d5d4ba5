/*
 * Moves a manual clock by hand and checks what the room's chat sends, shows or holds back. What
 * the user does is a call on chat(), and what the server says is a built record given to dispatch.
 * The outcome is read from the records in the link and from the lines, boxes and marks in the
 * view. Tests set user and room before they call started(), which makes a fresh session; the link
 * and the view live on, so a loop over cases clears what it counts.
 */
#include "room/RoomChat.h"

#include <gtest/gtest.h>

#include "RoomFakes.h"
#include "chat/ChatRelays.h"
#include "foundation/ManualEventLoop.h"
#include "room/RoomSession.h"

namespace kiv {
namespace {

using test::Bytes;

constexpr std::int32_t kOwnId = 100;
constexpr std::int32_t kOther = 12;
constexpr std::int32_t kGuest = 1;
constexpr std::int32_t kRegistered = 2;

constexpr const char* kGuestPublic = "本房间不允许游客公聊！您所发送的信息未发出！";
constexpr const char* kInterval = "注册用户的公聊间隔时间还没有到！您所发送的信息未发出！";

// The room's chat as the room window drives it: through the session's dispatcher and its
// chat, with the window and the link faked.
class RoomChatTest : public ::testing::Test {
protected:
    RoomChatTest() {
        user.userId = kOwnId;
        user.nickname = "小明";
        user.userType = kRegistered;
        room.roomId = 4321;
        room.networkLine = 1;
    }
    // Replaces the session, so a RoomChat reference from an earlier call dangles afterwards. The
    // services are set before start, with a fixed time and phrase text so that lines can be
    // compared whole. Any lines written during start are cleared, but sent records and boxes are
    // not.
    RoomSession& started() {
        session = std::make_unique<RoomSession>(
            loop, link, view, RoomSettings{}, figures,
            Roster::Setup{.levelFormat = {},
                          .fileExists = [](const auto&) { return false; },
                          .programFolder = {}});
        session->chat().setServices(
            {.timeText = [] { return std::string("21:05:09"); },
             .phraseText = [](std::int32_t no) { return "phrase " + std::to_string(no); }});
        session->start(user, room, 0x0100007F);
        view.lines.clear();
        return *session;
    }
    // A public line goes to user 0 under the name 大家, a whisper to kOther. The fields not set here
    // keep their defaults.
    SendChatArgs line(std::string html, bool whisper = false) const {
        SendChatArgs args;
        args.userIdFrom = kOwnId;
        args.nickNameFrom = user.nickname;
        args.userIdTo = whisper ? kOther : 0;
        args.nickNameTo = whisper ? "阿强" : "大家";
        args.isStealthily = whisper;
        args.html = std::move(html);
        return args;
    }
    std::size_t sent(std::int32_t code) const { return link.withCode(code).size(); }

    ManualEventLoop loop{5000};
    test::FakeRoomLink link;
    test::FakeRoomView view;
    AccountFigures figures;
    OwnUserRecord user;
    RoomDescriptor room;
    // Must stay the last member: it is then destroyed first, while the loop, link, view and
    // figures it works with still exist.
    std::unique_ptr<RoomSession> session;
};

TEST_F(RoomChatTest, LocalRefusalIsAPrivateSystemLineAndNothingGoesOut) {
    struct Case {
        const char* what;
        std::int16_t publicMin, privateMin;
        std::int32_t userType, managerLevel;
        bool whisper;
        const char* refusal;  // nullptr: sent
    };
    // A minimum of 1 already shuts out user type 1, so the rule is not simply type below minimum.
    // Member type 3 and a guest with memberLevel 1 get through even a minimum of 9.
    const Case cases[] = {
        {"guest, public minimum 1", 1, 0, kGuest, 0, false, kGuestPublic},
        {"registered user, public minimum 1", 1, 0, kRegistered, 0, false, nullptr},
        {"member type 3 where nobody may chat", 9, 9, 3, 0, true, nullptr},
        {"guest manager where nobody may chat", 9, 9, kGuest, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        room.publicChatMinType = c.publicMin;
        room.privateChatMinType = c.privateMin;
        user.userType = static_cast<std::int16_t>(c.userType);
        user.memberLevel = static_cast<std::int16_t>(c.managerLevel);
        link.sent.clear();
        started().chat().sendChat(line("hello", c.whisper));
        if (c.refusal == nullptr) {
            EXPECT_EQ(sent(cmd::kChat), 1U) << c.what;
            EXPECT_TRUE(view.lines.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(sent(cmd::kChat), 0U) << c.what;
        ASSERT_EQ(view.lines.size(), 1U) << c.what;
        EXPECT_EQ(view.lines[0].pane, ChatPane::Private);
        EXPECT_EQ(view.lines[0].kind, "system1");
        EXPECT_EQ(view.lines[0].text, std::string("【系统】:|") + c.refusal + "|");
    }
}

TEST_F(RoomChatTest, PrivateLineThreeSecondsAfterAPublicOneWaitsForTheInterval) {
    room.chatIntervalSeconds = 10;
    RoomChat& chat = started().chat();
    // Ten seconds pass first, so the first line is free to go even if the interval counts from
    // entry.
    loop.advance(10000);
    chat.sendChat(line("first"));
    loop.advance(3000);
    // A whisper is held by the public interval too: only 3 of the 10 seconds have passed.
    chat.sendChat(line("second", true));
    EXPECT_EQ(sent(cmd::kChat), 1U);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].text, std::string("【系统】:|") + kInterval + "|");
}

TEST_F(RoomChatTest, ALineAbove1000BytesIsCutAfterTheBox) {
    struct Case {
        std::size_t bytes;
        bool box;
    };
    // 1000 bytes is the last length sent whole. Both cases give a request of 1128 bytes, 128 fixed
    // and 1000 of text, so only the box tells them apart; the cut line is still sent.
    for (const Case c : {Case{1000, false}, Case{1001, true}}) {
        link.sent.clear();
        view.boxes.clear();
        started().chat().sendChat(line(std::string(c.bytes, 'a')));
        const auto requests = link.withCode(cmd::kChat);
        ASSERT_EQ(requests.size(), 1U) << c.bytes;
        EXPECT_EQ(requests[0].size(), 128U + 1000U) << c.bytes;
        EXPECT_EQ(RecordReader(requests[0]).getI32(124), 1000) << c.bytes;
        if (c.box) {
            EXPECT_EQ(view.boxes,
                      (std::vector<std::string>{"提示|你发送的文本内容过大,将自动截断"}));
        } else {
            EXPECT_TRUE(view.boxes.empty()) << c.bytes;
        }
    }
}

TEST_F(RoomChatTest, TheChatRequestCarriesThePanelsLineAndTheLocalTime) {
    RoomChat& chat = started().chat();
    SendChatArgs args = line("<b>hi</b>", true);
    args.isAutoRe = true;
    args.totalPrice = 30;
    args.font = {.name = "宋体", .sizePt = 12, .colour = 0x00FF00, .styles = 5};
    args.imageFrom = "lv3.gif";
    chat.sendChat(args);
    const auto requests = link.withCode(cmd::kChat);
    ASSERT_EQ(requests.size(), 1U);
    const RecordReader request(requests[0]);
    EXPECT_EQ(request.getI32(8), kOwnId);
    EXPECT_EQ(request.getI32(26), kOther);
    EXPECT_EQ(request.getSs(30, 30), "阿强");
    EXPECT_EQ(request.getSs(61, 10), "lv3.gif");
    EXPECT_EQ(request.getSs(83, 8), "21:05:09");
    EXPECT_EQ(request.getU8(92), 1);
    EXPECT_EQ(request.getU8(93), 1);
    EXPECT_EQ(request.getI32(94), 30);
    // From here the fields touch: the font name takes 99 to 114, the size starts at 115, the
    // colour at 119, the styles at 123 and the text length at 124, so the text starts at 128.
    // Widening one moves all that follow.
    EXPECT_EQ(request.getSs(99, 15), "宋体");
    EXPECT_EQ(request.getI32(115), 12);
    EXPECT_EQ(request.getU32(119), 0x00FF00U);
    EXPECT_EQ(request.getU8(123), 5);
    EXPECT_EQ(request.getBytes(128, 9), "<b>hi</b>");
}

TEST_F(RoomChatTest, FunPhraseWaitCountsDownInThePublicView) {
    RoomChat& chat = started().chat();
    loop.advance(2000);
    chat.sendFunPhrase(kOther, 1234);
    // After 400 ms the remaining 1600 ms are shown as 2 seconds, and after 1500 ms the remaining
    // 500 ms as 1, both rounded up.
    loop.advance(400);
    chat.sendFunPhrase(kOther, 1234);
    loop.advance(1100);
    chat.sendFunPhrase(kOther, 1234);
    EXPECT_EQ(sent(cmd::kFunPhrase), 1U);
    ASSERT_EQ(view.lines.size(), 2U);
    EXPECT_EQ(view.lines[0].pane, ChatPane::Public);
    EXPECT_EQ(view.lines[0].kind, "system2");
    // The colon here is the full-width one, as in the fun phrase answers and the timeout line;
    // chat refusals and the dice wait use the ASCII colon. The comparison is exact, so the two
    // must not be mixed up.
    EXPECT_EQ(view.lines[0].text, "【系统】：|发送系统语言时间间隔为2秒，现在还有2秒。|");
    EXPECT_EQ(view.lines[1].text, "【系统】：|发送系统语言时间间隔为2秒，现在还有1秒。|");
}

TEST_F(RoomChatTest, FunPhraseGoesOutAndWaitsForItsAnswer) {
    RoomChat& chat = started().chat();
    loop.advance(2000);
    chat.sendFunPhrase(kOther, 1234);
    const auto requests = link.withCode(cmd::kFunPhrase);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].size(), 84U);
    EXPECT_EQ(RecordReader(requests[0]).getI32(26), kOther);
    EXPECT_EQ(RecordReader(requests[0]).getI32(30), 1234);
    // An answer would take the request out of the tracker; here none comes, and 400 timer steps
    // are enough to bring the timeout line, once.
    EXPECT_EQ(session->tracker().size(), 1U);
    // Unanswered, the tracker reports it; the fun phrase adds nothing to its text.
    for (int i = 0; i < 400; ++i) loop.advance(RoomSession::kTimerIntervalMs);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].text, "【系统】：|网络超时!请稍候再试!|");
}

TEST_F(RoomChatTest, FunPhraseAnswerClearsTheRequestAndExplainsARefusal) {
    struct Case {
        std::int32_t result;
        const char* text;  // nullptr: no line
    };
    // 0 and -1 clear the request without a word, while 1 and 2 also bring a line and a refusal
    // report naming the target.
    const Case cases[] = {{0, nullptr},
                          {-1, nullptr},
                          {1, "不能对自己发送趣语"},
                          {2, "接受趣语用户已经退出房间，发送失败"}};
    RoomSession& s = started();
    for (const Case& c : cases) {
        view.lines.clear();
        view.refusals.clear();
        // Passes the two-second wait left by the previous case; otherwise this phrase would be
        // held back and the tracker would stay empty.
        loop.advance(2000);
        s.chat().sendFunPhrase(kOther, 7);
        ASSERT_EQ(s.tracker().size(), 1U) << c.result;
        EXPECT_TRUE(s.dispatch(
            buildFunPhraseAnswer(static_cast<FunPhraseResult>(c.result), UserId{kOther})));
        EXPECT_EQ(s.tracker().size(), 0U) << c.result;
        if (c.text == nullptr) {
            EXPECT_TRUE(view.lines.empty()) << c.result;
            continue;
        }
        ASSERT_EQ(view.lines.size(), 1U) << c.result;
        EXPECT_EQ(view.lines[0].pane, ChatPane::Private);
        EXPECT_EQ(view.lines[0].kind, "system2");
        EXPECT_EQ(view.lines[0].text, std::string("【系统】：|") + c.text + "|");
        ASSERT_EQ(view.refusals.size(), 1U);
        EXPECT_EQ(view.refusals[0].request, RefusedRequest::FunPhrase);
        EXPECT_EQ(view.refusals[0].userIdTo, kOther);
    }
}

TEST_F(RoomChatTest, ChatRefusalReasonsAndTheMemberWhoLeft) {
    struct Case {
        std::int32_t reason;
        const char* text;  // nullptr: ignored
        bool removesTarget;
    };
    // Of these values only 3 takes the target away as well. 0 and 4 write nothing, yet dispatch
    // still returns true: the record counts as handled.
    const Case cases[] = {
        {1, "用户等级小于本房间公聊最低用户等级,请升级会员！", false},
        {2, "用户等级小于本房间私聊最低用户等级,请升级会员！", false},
        {3, "用户已不在本房间,信息发送失败!", true},
        {0, nullptr, false},
        {4, nullptr, false},
    };
    RoomSession& s = started();
    for (const Case& c : cases) {
        view.lines.clear();
        view.removedTargets.clear();
        EXPECT_TRUE(
            s.dispatch(buildChatRefused(UserId{kOther}, static_cast<ChatRefusalReason>(c.reason))));
        EXPECT_EQ(view.removedTargets,
                  c.removesTarget ? std::vector<std::int32_t>{kOther} : std::vector<std::int32_t>{})
            << c.reason;
        if (c.text == nullptr) {
            EXPECT_TRUE(view.lines.empty()) << c.reason;
            continue;
        }
        ASSERT_EQ(view.lines.size(), 1U) << c.reason;
        EXPECT_EQ(view.lines[0].pane, ChatPane::Private);
        EXPECT_EQ(view.lines[0].kind, "system2");
        EXPECT_EQ(view.lines[0].text, std::string("【系统】:|") + c.text + "|");
    }
    EXPECT_EQ(s.tracker().size(), 0U);
}

TEST_F(RoomChatTest, FunPhraseDeliveryUsesThePhraseTextUpTo4000) {
    struct Case {
        std::int32_t phraseNo;
        std::int32_t target;
        ChatPane pane;
        const char* kind;
        const char* text;
        int tabMarks, flashes;
    };
    // 4000 is the last number shown as a phrase text with the time; 4001 appears as an action with
    // its bare number. A delivery to the own user goes to the private pane and flashes the window,
    // and an action to that user also marks the tab.
    const Case cases[] = {
        {4000, 15, ChatPane::Public, "phrase", "阿强>小红:phrase 4000@21:05:09", 0, 0},
        {4000, kOwnId, ChatPane::Private, "phrase", "阿强>小明:phrase 4000@21:05:09", 0, 1},
        {4001, 15, ChatPane::Public, "action", "阿强>小红:4001", 0, 0},
        {4001, kOwnId, ChatPane::Private, "action", "阿强>小明:4001", 1, 1},
    };
    RoomSession& s = started();
    for (const Case& c : cases) {
        view.lines.clear();
        view.tabMarks = 0;
        view.flashes = 0;
        FunPhraseDelivery phrase;
        phrase.senderId = kOther;
        phrase.senderName = "阿<强>";
        phrase.targetId = c.target;
        phrase.targetName = c.target == kOwnId ? "小明" : "小红";
        phrase.phraseNo = c.phraseNo;
        // The sender's clock is replaced by ours.
        EXPECT_TRUE(s.dispatch(buildFunPhraseDelivery(phrase, "01:02:03")));
        ASSERT_EQ(view.lines.size(), 1U) << c.phraseNo << " to " << c.target;
        EXPECT_EQ(view.lines[0].pane, c.pane) << c.phraseNo << " to " << c.target;
        EXPECT_EQ(view.lines[0].kind, c.kind) << c.phraseNo << " to " << c.target;
        EXPECT_EQ(view.lines[0].text, c.text);
        EXPECT_EQ(view.tabMarks, c.tabMarks) << c.phraseNo << " to " << c.target;
        EXPECT_EQ(view.flashes, c.flashes) << c.phraseNo << " to " << c.target;
    }
}

TEST_F(RoomChatTest, DiceWaitFromEntryThenTheThrowGoesOut) {
    RoomChat& chat = started().chat();
    loop.advance(1200);
    chat.throwDice();
    EXPECT_EQ(sent(cmd::kDice), 0U);
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].pane, ChatPane::Public);
    EXPECT_EQ(view.lines[0].kind, "system2");
    EXPECT_EQ(view.lines[0].text, "【系统】:|骰子时间间隔为5秒，现在还有4秒。|");
    // 1200 + 3800 ms is exactly the five seconds since entry, so reaching the limit is enough, and
    // the refused throw did not restart the wait.
    loop.advance(3800);
    chat.throwDice();
    const auto throws = link.withCode(cmd::kDice);
    ASSERT_EQ(throws.size(), 1U);
    EXPECT_EQ(throws[0].size(), 63U);
    EXPECT_EQ(RecordReader(throws[0]).getI32(8), kOwnId);
    EXPECT_EQ(RecordReader(throws[0]).getSs(20, 30), "小明");
}

TEST_F(RoomChatTest, DiceThrownGoesToThePublicDiceDisplay) {
    RoomSession& s = started();
    EXPECT_TRUE(s.dispatch(buildDiceThrown(UserId{kOther}, "阿<b>强", 3, 6)));
    ASSERT_EQ(view.lines.size(), 1U);
    EXPECT_EQ(view.lines[0].kind, "dice");
    // Only the angle brackets of the name are removed, so the tag in it leaves its letter b
    // behind. The line itself is markup, and a name that kept its brackets would add tags to it.
    EXPECT_EQ(view.lines[0].text,
              "<FONT STYLE=\"font: 10pt;margin-left:5px\"><b>★系统★:阿b强(12)掷出骰子</b></FONT>"
              "|3|6");
}

TEST_F(RoomChatTest, PricedEmoticonsNeedTheCurrentCoinsUnlessRoomKindEight) {
    figures.coins = 100;
    RoomChat& chat = started().chat();
    EXPECT_TRUE(chat.allowPricedEmotion(100, false));
    EXPECT_FALSE(chat.allowPricedEmotion(101, true));
    // The coins are read at each call: the same chat allows 101 once the figures change.
    figures.coins = 500;
    EXPECT_TRUE(chat.allowPricedEmotion(101, false));
    // In a room of kind 8 the coins play no part and the flag alone decides: a price of 1 fails
    // without it and 100000 passes with it. The kind is set before started(), after which the chat
    // reference above must not be used.
    room.kind = 8;
    RoomChat& free = started().chat();
    EXPECT_FALSE(free.allowPricedEmotion(1, false));
    EXPECT_TRUE(free.allowPricedEmotion(100000, true));
}

TEST_F(RoomChatTest, NothingGoesOutBeforeTheRoomOpens) {
    // This session is never started, so each of the three calls must end silently, with neither a
    // record nor a refusal line.
    RoomSession unopened(loop, link, view, RoomSettings{}, figures, Roster::Setup{});
    unopened.chat().sendChat(line("early"));
    unopened.chat().sendFunPhrase(kOther, 1);
    unopened.chat().throwDice();
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(view.lines.empty());
}

}  // namespace
}  // namespace kiv
