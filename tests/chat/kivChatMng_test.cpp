/*
 * Drives TkivChatMng between two recorders: FakeChatViews keeps what the panel shows, and
 * RecordingChatActions keeps what it hands to the room window. The ChatMngTest fixture joins them
 * with fixed services, a catalogue of one gift and a small roster. A test first calls setUp with a
 * user type, then clicks, sends or feeds in lines, and finally reads the recorders. The button
 * layout and the font texts come from static functions and are tested without a panel.
 */
#include "chat/kivChatMng.h"

#include <gtest/gtest.h>

#include <map>

#include "gifts/Gift.h"
#include "tests/chat/FakeChatViews.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

// The own user's id. Lines and gifts from or to this id are treated differently from those of
// other members.
constexpr std::int32_t kMe = 1001;

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Packs the records back to back in the form TGift is built from: record i starts at i *
// kRecordSizeBytes, so the buffer must be sized for all of them before the first is written.
std::vector<std::uint8_t> giftBytes(const std::vector<GiftRecord>& gifts) {
    std::vector<std::uint8_t> bytes(gifts.size() * TGift::kRecordSizeBytes);
    for (std::size_t i = 0; i < gifts.size(); ++i)
        TGift::writeRecord(gifts[i], std::span(bytes).subspan(i * TGift::kRecordSizeBytes,
                                                              TGift::kRecordSizeBytes));
    return bytes;
}

// Gift lines from member 7 that differ only in receiver and gift id, the two values that blocking
// and the catalogue lookup depend on.
GiftLineArgs giftTo(std::int32_t receiverId, std::string_view receiverName, std::int32_t giftId) {
    GiftLineArgs line;
    line.giverId = 7;
    line.giverName = "阿明";
    line.receiverId = receiverId;
    line.receiverName = receiverName;
    line.pictureCount = 3;
    line.totalSoFar = 3;
    line.unitText = "朵";
    line.giftId = giftId;
    return line;
}

// Records what the panel leaves to the room window, one text per call.
class RecordingChatActions final : public ChatActions {
public:
    // Id and name are joined without a space, so 1001 and 我 give "collect 1001我".
    void collectRoom(std::int32_t userId, const std::string& nickName) override {
        calls.push_back("collect " + std::to_string(userId) + nickName);
    }
    // The target and number go into fields of their own, which keeps the entry in calls a plain
    // word that can be compared for every tool button.
    void sendFunPhrase(std::int32_t userIdTo, const std::string&, std::int32_t phraseNo) override {
        calls.emplace_back("funword");
        funPhraseTo = userIdTo;
        funPhrase = phraseNo;
    }
    // Records the line before deciding, so a refused line still counts in sent. An empty optional
    // means the room kept the line back; otherwise the result is the text that really went out.
    // The cut counts bytes, not characters: 6 bytes leave two Chinese characters of three bytes
    // each.
    std::optional<std::string> sendChat(const SendChatArgs& line) override {
        sent.push_back(line);
        if (refuseChat) return std::nullopt;
        return cutTo ? line.html.substr(0, *cutTo) : line.html;
    }
    // Refuses every time, so that a test can show the answer does not hold a line back.
    bool allowPricedEmotion(std::int32_t userId, std::int32_t totalPrice, bool allow) override {
        priceChecks.push_back({userId, totalPrice, allow});
        return false;
    }
    void showSentGiftInfo() override { calls.emplace_back("sent"); }
    void showReceivedGiftInfo() override { calls.emplace_back("received"); }
    void exchangeGift() override { calls.emplace_back("exchange"); }
    void roomPost() override { calls.emplace_back("post"); }
    void throwDice() override { calls.emplace_back("game"); }
    // Keeps only the sum of the coordinates: 10 and 5 are recorded as "skin 15".
    void setSkin(int x, int y) override { calls.push_back("skin " + std::to_string(x + y)); }

    struct PriceCheck {
        std::int32_t userId;
        std::int32_t totalPrice;
        bool allow;
    };
    // The other actions in the order they happened. Chat lines and price checks are kept in their
    // own lists and do not appear here.
    std::vector<std::string> calls;
    std::vector<SendChatArgs> sent;
    bool refuseChat = false;           // the room's rules keep lines back
    std::optional<std::size_t> cutTo;  // the room cuts lines to this many bytes
    std::vector<PriceCheck> priceChecks;
    // No member has the id -1, so a phrase sent to everybody, id 0, can be told from no phrase at
    // all.
    std::int32_t funPhraseTo = -1;
    std::int32_t funPhrase = 0;
};

class ChatMngTest : public ::testing::Test {
protected:
    // The catalogue holds just the gift with id 5, which makes an id such as 999 unknown.
    ChatMngTest()
        : gift_(giftBytes({{5, "玫瑰", "普通", 10, "朵", false, "rose.bmp", "rose.gif"}})) {}

    // Fixed answers that make the shown lines predictable: the clock stands at 12:00:00, tag 1100
    // gives phrase 1107, and no file exists. The flower draw is read through this at the time of
    // the call, so a test can change flowerDraw_ after the panel has been built.
    ChatMngServices services() {
        ChatMngServices s;
        s.timeText = [] { return std::string("12:00:00"); };
        s.drawFlower = [this] { return flowerDraw_; };
        s.phraseForTag = [](std::int32_t tag) { return tag + 7; };
        s.actionWords = [](std::int32_t no) {
            return InterestingStrs{"拥抱", "一下#" + std::to_string(no)};
        };
        s.fileExists = [](const std::string&) { return false; };
        return s;
    }

    // Not gtest's SetUp, which differs in its first letter and would run by itself. Each test
    // calls this one first, because user type and manager level vary. The private view gets no
    // colour or background, which lets a test see the default.
    void setUp(std::int32_t userType, std::int32_t managerLevel = 0) {
        ChatMngSetup setup;
        setup.userId = kMe;
        setup.userType = userType;
        setup.managerLevel = managerLevel;
        setup.nickName = "我";
        setup.pathRes = folder_.path().string() + "/";
        // The panel receives a pointer, so gift_ has to outlive it; being declared before panel_,
        // it is destroyed after it.
        setup.gift = &gift_;
        // Looks the member up at each call, so the panel sees roster_ as it stands then. An
        // unknown id gives an empty optional.
        setup.roster = [this](std::int32_t id) -> std::optional<ChatMember> {
            const auto found = roster_.find(id);
            if (found == roster_.end()) return std::nullopt;
            return found->second;
        };
        setup.publicBackground = "http://pics/77.jpg";
        setup.publicColour = "EEEEEE";
        panel_.setUp(std::move(setup));
    }

    // A line addressed to the own user. Its time of 11:00:00 differs from the 12:00:00 of the
    // services, so the two sources cannot be confused.
    ChatLineArgs lineFrom(std::int32_t speaker, std::string_view name) {
        ChatLineArgs line;
        line.speakerId = speaker;
        line.speakerName = name;
        line.targetId = kMe;
        line.targetName = "我";
        line.message = "你好";
        line.timeText = "11:00:00";
        return line;
    }

    TempFolder folder_;
    TGift gift_;
    int flowerDraw_ = 0;
    // Member 7 speaks and gives gifts in several tests without being listed here, so those lines
    // must work without a roster entry.
    std::map<std::int32_t, ChatMember> roster_{{kMe, {"我", "vip1"}}, {42, {"小红", "reg"}}};
    FakeChatViews views_;
    RecordingChatActions actions_;
    // Members are built in the order of declaration and destroyed in reverse. The panel therefore
    // stands after the views, the actions and the data its services and setup refer to.
    TkivChatMng panel_{views_, actions_, services()};
    std::vector<SendChatArgs>& sent_ = actions_.sent;
};

TEST_F(ChatMngTest, SetUpConfiguresTheViews) {
    setUp(2);
    // The setup names no row limits, so 200 for the public and 150 for the private view are the
    // panel's own values.
    EXPECT_EQ(views_.publicSetup.maxRow, 200);
    EXPECT_EQ(views_.privateSetup.maxRow, 150);
    EXPECT_EQ(views_.publicSetup.cssFile, folder_.path().string() + "/style.css");
    EXPECT_EQ(views_.publicSetup.bgColour, "EEEEEE");
    EXPECT_EQ(views_.privateSetup.bgColour, "FFFFFF");  // none given
    EXPECT_EQ(views_.marqueeSetup.second, "FFFFFF");
    EXPECT_EQ(views_.publicSetup.background, "http://pics/77.jpg");
    EXPECT_EQ(panel_.functionPanel().target().name, "大家");
    EXPECT_TRUE(panel_.showsLoudspeakers());
}

TEST_F(ChatMngTest, GuestChecksReplaceTheActionWithASystemLine) {
    struct Case {
        ToolButton button;
        const char* refusal;
        const char* call;  // what a member gets instead
    };
    const Case cases[] = {
        {ToolButton::Font, "游客不能设置字体样式", "font"},
        {ToolButton::Emotion, "游客不能发送表情", "emotion"},
        {ToolButton::Flower, "游客不能献花", "funword"},
        {ToolButton::Dice, "游客不能摇骰了", "game"},
    };
    for (const Case& c : cases) {
        // User type, manager level and whether the click goes through. Type 1 is the guest and is
        // refused at level 0, but manager level 1 lifts the refusal.
        for (const auto& [type, level, passes] :
             {std::tuple{1, 0, false}, std::tuple{2, 0, true}, std::tuple{1, 1, true}}) {
            // A new panel and new recorders for each combination, so earlier calls cannot leak
            // into the comparison. Roster and gift catalogue stay unset, as these clicks have to
            // work without them.
            FakeChatViews views;
            RecordingChatActions actions;
            TkivChatMng panel(views, actions, services());
            ChatMngSetup setup;
            setup.userId = kMe;
            setup.userType = type;
            setup.managerLevel = level;
            setup.pathRes = folder_.path().string() + "/";
            panel.setUp(setup);
            panel.clickToolButton(c.button);
            // Joins both recorders, because the font and emotion clicks arrive at the views while
            // flower and dice arrive at the room window.
            std::vector<std::string> events = actions.calls;
            events.insert(events.end(), views.calls.begin(), views.calls.end());
            if (passes) {
                EXPECT_EQ(events, std::vector<std::string>{c.call}) << c.call;
                EXPECT_TRUE(views.privateLines.empty());
            } else {
                EXPECT_TRUE(events.empty()) << c.call;
                ASSERT_EQ(views.privateLines.size(), 1u);
                EXPECT_TRUE(contains(views.privateLines[0], "SystemMsg3"));
                EXPECT_TRUE(contains(views.privateLines[0], "【系统】<"));  // no colon
                EXPECT_TRUE(contains(views.privateLines[0], c.refusal));
            }
        }
    }
}

TEST_F(ChatMngTest, SendingEchoesPrivatelyAndGoesToTheRoomWindow) {
    setUp(2);
    // Adding 42 also selects it. The whisper box is enabled only then, so the order of these two
    // lines matters.
    panel_.addChatTarget(42, "小红");
    panel_.functionPanel().setWhisperChecked(true);
    const EditorFont font{"黑体", 12, 0xFF, ChatFont::kBold};
    EXPECT_TRUE(panel_.sendFromEditor("早上好", font));
    ASSERT_EQ(sent_.size(), 1u);
    const SendChatArgs& s = sent_[0];
    EXPECT_EQ(s.userIdFrom, kMe);
    EXPECT_EQ(s.nickNameFrom, "我");
    EXPECT_EQ(s.userIdTo, 42);
    EXPECT_EQ(s.nickNameTo, "小红");
    EXPECT_TRUE(s.isStealthily);
    EXPECT_EQ(s.html, "早上好");
    EXPECT_EQ(s.font.name, "黑体");
    EXPECT_FALSE(s.isAutoRe);
    // The pictures are not passed by the caller; they are found in the roster under the ids of
    // sender and target.
    EXPECT_EQ(s.imageFrom, "vip1");
    EXPECT_EQ(s.imageTo, "reg");
    // Asked once with the panel's own answer; the refusal has no further effect on the line.
    ASSERT_EQ(actions_.priceChecks.size(), 1u);
    EXPECT_EQ(actions_.priceChecks[0].userId, kMe);
    EXPECT_EQ(actions_.priceChecks[0].totalPrice, 0);
    EXPECT_TRUE(actions_.priceChecks[0].allow);
    ASSERT_EQ(views_.privateLines.size(), 1u);
    EXPECT_TRUE(contains(views_.privateLines[0], "WhisperMsg"));
    EXPECT_TRUE(contains(views_.privateLines[0], "(12:00:00)"));
    EXPECT_EQ(views_.editorClears, 1);
    EXPECT_TRUE(views_.publicLines.empty());
}

TEST_F(ChatMngTest, TheOwnViewShowsWhatWentOutAndNothingTheRoomKeptBack) {
    setUp(2);
    // Six bytes hold exactly 早上, so the echo must lack the third character. This shows that the
    // view uses the text returned by sendChat and not the text typed.
    actions_.cutTo = 6;
    EXPECT_TRUE(panel_.sendFromEditor("早上好呀朋友们", {}));
    ASSERT_EQ(views_.privateLines.size(), 1u);
    EXPECT_TRUE(contains(views_.privateLines[0], "早上"));
    EXPECT_FALSE(contains(views_.privateLines[0], "早上好"));

    // The fake records the line before refusing it, so sent_ grows to 2 while the private view
    // stays at one line. The editor is cleared all the same, and the call still returns true.
    actions_.refuseChat = true;
    EXPECT_TRUE(panel_.sendFromEditor("游客说话", {}));
    EXPECT_EQ(sent_.size(), 2u);
    EXPECT_EQ(views_.privateLines.size(), 1u);
    EXPECT_EQ(views_.editorClears, 2);
}

TEST_F(ChatMngTest, EverybodyIsNeverWhisperedAndEmptyLinesAreNotSent) {
    setUp(2);
    panel_.addChatTarget(42, "小红");
    panel_.functionPanel().setWhisperChecked(true);
    // Going back to everybody has to drop the whisper chosen for 42, or the next line would go out
    // as a whisper to id 0.
    panel_.functionPanel().selectTarget(0);
    panel_.sendFromEditor("", {});
    EXPECT_TRUE(sent_.empty());
    panel_.sendFromEditor("大家好", {});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_FALSE(sent_[0].isStealthily);
    EXPECT_EQ(sent_[0].userIdTo, 0);
    EXPECT_EQ(sent_[0].imageTo, "");  // everybody is not in the roster
}

TEST_F(ChatMngTest, AutoReplyAnswersOthersButNeverAnAutoReply) {
    setUp(2);
    // The text is reduced before it is sent: angle brackets go, the rest of the tag stays, and
    // only the first line is kept. The result is "i我不在/i".
    panel_.setAutoReplyText("<i>我不在</i>\r\n第二行");
    // The flag marks the incoming line as an automatic reply itself. Answering it would let two
    // absent users reply to each other without end, so a system line is shown instead, which makes
    // two private lines.
    panel_.showPrivateChat(lineFrom(42, "小红"), true);
    EXPECT_TRUE(sent_.empty());
    ASSERT_EQ(views_.privateLines.size(), 2u);
    EXPECT_TRUE(contains(views_.privateLines[1],
                         "因为您和对方都设置了消息自动回复模式，系统对于此条消息不进行自动回复!"));

    panel_.showPrivateChat(lineFrom(42, "小红"), false);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].html, "i我不在/i");
    EXPECT_EQ(sent_[0].userIdTo, 42);
    // The reply carries the mark in turn, which lets the receiving panel stop there.
    EXPECT_TRUE(sent_[0].isAutoRe);

    // Neither the own line nor a line arriving after the text was emptied is answered, so the
    // count below stays at 1.
    panel_.showPrivateChat(lineFrom(kMe, "我"), false);  // own line
    panel_.setAutoReplyText("");
    panel_.showPrivateChat(lineFrom(42, "小红"), false);  // off
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(ChatMngTest, BlockedGiftsStillShowGiftsToTheOwnUser) {
    setUp(2);
    panel_.toggleOption(ChatOption::BlockGifts);
    const GiftLineArgs toOther = giftTo(42, "小红", 5);
    // The option covers both views, though only for gifts between other people.
    panel_.showGift(ChatView::Public, toOther);
    panel_.showGift(ChatView::Private, toOther);
    EXPECT_TRUE(views_.publicLines.empty());
    EXPECT_TRUE(views_.privateLines.empty());
    const GiftLineArgs toMe = giftTo(kMe, "我", 5);
    panel_.showGift(ChatView::Public, toMe);
    ASSERT_EQ(views_.publicLines.size(), 1u);
    // Name and picture come from the catalogue through gift id 5, since the gift line itself
    // carries neither.
    EXPECT_TRUE(contains(views_.publicLines[0], "玫瑰"));
    EXPECT_TRUE(contains(views_.publicLines[0], "Gift30/rose.gif"));
}

TEST_F(ChatMngTest, UnknownGiftShowsWithoutNameOrPicture) {
    setUp(2);
    panel_.showGift(ChatView::Private, giftTo(42, "小红", 999));
    ASSERT_EQ(views_.privateLines.size(), 1u);
    EXPECT_FALSE(contains(views_.privateLines[0], "<img"));
    // An unknown id gives null, so a caller has to check the pointer before reading the gift.
    EXPECT_EQ(panel_.findGift(999), nullptr);
    EXPECT_EQ(panel_.findGift(5)->name, "玫瑰");
}

TEST_F(ChatMngTest, OptionsMenuStartsUncheckedAndTogglesTheViews) {
    setUp(2);
    const auto menu = panel_.optionsMenu();
    // The separator counts as an entry, so positions behind it are shifted by one: the loudspeaker
    // option sits at index 5.
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_FALSE(menu[2].option);  // the separator
    for (const auto& item : menu) EXPECT_FALSE(item.checked) << item.text;
    EXPECT_EQ(menu[0].text, "禁止公屏滚动");
    EXPECT_EQ(menu[6].text, "屏蔽进出消息");

    panel_.toggleOption(ChatOption::NoPublicScroll);
    // Public and private scrolling are switched separately, so the private view has to keep
    // scrolling here.
    EXPECT_FALSE(views_.publicScroll);
    EXPECT_TRUE(views_.privateScroll);
    panel_.toggleOption(ChatOption::BlockLoudspeakers);
    EXPECT_FALSE(panel_.showsLoudspeakers());
    EXPECT_TRUE(panel_.optionsMenu()[5].checked);
    // A line arriving while blocked is dropped and not stored. After unblocking, only the second
    // arrival shows, which gives one public line and not two.
    panel_.toggleOption(ChatOption::BlockComeAndOut);
    panel_.showEnter(7, "阿明");
    EXPECT_TRUE(views_.publicLines.empty());
    panel_.toggleOption(ChatOption::BlockComeAndOut);
    panel_.showEnter(7, "阿明");
    EXPECT_EQ(views_.publicLines.size(), 1u);
    panel_.toggleOption(ChatOption::BlockPublicChat);
    // The count stays at the one line from before, because blocked public chat adds nothing.
    panel_.showPublicChat(lineFrom(7, "阿明"));
    EXPECT_EQ(views_.publicLines.size(), 1u);
    panel_.toggleOption(ChatOption::NoPublicScroll);
    EXPECT_TRUE(views_.publicScroll);
}

TEST_F(ChatMngTest, FlowerSendsTheTaggedPhraseToTheChatTarget) {
    setUp(2);
    const std::int32_t tags[] = {1100, 1200, 2100, 2200};
    for (int draw = 0; draw < 4; ++draw) {
        flowerDraw_ = draw;
        // Reset to an id nobody has, so the 0 expected below must come from this click and not
        // from the previous round.
        actions_.funPhraseTo = -1;
        panel_.clickToolButton(ToolButton::Flower);
        // The phrase service adds 7 to the tag, so draw 0 gives 1100 + 7 = 1107 and draw 3 gives
        // 2207.
        EXPECT_EQ(actions_.funPhrase, tags[draw] + 7);
        EXPECT_EQ(actions_.funPhraseTo, 0);
    }
}

TEST_F(ChatMngTest, OperationsGoToTheirViews) {
    setUp(2);
    panel_.showDice("<b>掷</b>", 2, 5);
    ASSERT_EQ(views_.publicLines.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0
    // proves a prefix. It also shows that the dice text keeps its markup and is not escaped.
    EXPECT_EQ(views_.publicLines[0].rfind("<b>掷</b><span class=\"Dice\">", 0), 0u);
    EXPECT_TRUE(views_.publicLines[0].ends_with("</span><BR>"));

    // Both calls pass the same texts, but the last one may appear only in the private view.
    panel_.showSystem(4, ChatView::Public, "T", "m", "充值");
    panel_.showSystem(4, ChatView::Private, "T", "m", "充值");
    EXPECT_FALSE(contains(views_.publicLines[1], "充值"));
    EXPECT_TRUE(contains(views_.privateLines[0], "充值"));
    panel_.showSystemStd(2, ChatView::Private, "msg", "");
    // Kind 2 puts a colon after the system name, while the kind 3 lines shown to refused guests
    // have none.
    EXPECT_TRUE(contains(views_.privateLines[1], "【系统】："));

    panel_.showRaw("<p>raw</p>", true);
    panel_.appendPrivate("<i>x</i>");
    EXPECT_EQ(views_.privateLines.back(), "<i>x</i>");
    panel_.showNotice(7, "阿明", "公告");
    EXPECT_TRUE(contains(views_.privateLines.back(), "公告"));
    InterestLineArgs action;
    action.speakerId = 7;
    action.speakerName = "阿明";
    action.targetId = 42;
    action.targetName = "小红";
    // The number reaches the actionWords service, which builds its second text from it. With false
    // as the last argument the line lands in the public view.
    panel_.showActionWord(action, 4005, false);
    EXPECT_TRUE(contains(views_.publicLines.back(), "一下#4005"));
    panel_.showLeave(7, "阿明");
    EXPECT_TRUE(contains(views_.publicLines.back(), "OutRoomMsg"));

    GiftMarqueeArgs strip;
    strip.pictureFile = "rose.gif";
    panel_.showGiftStrip(strip);
    EXPECT_TRUE(contains(views_.marquee, "marquee"));
    GoldCardLineArgs card;
    card.pictureFile = "card.gif";
    panel_.showGoldCard(card);
    // Only the bare file name is given; the panel adds the resource folder and Gift30 in front of
    // it.
    EXPECT_TRUE(contains(views_.privateLines.back(), folder_.path().string() + "/Gift30/card.gif"));

    panel_.clickBarButton(BarButton::Clear);
    EXPECT_TRUE(views_.publicLines.empty());
    EXPECT_TRUE(views_.privateLines.empty());
}

TEST_F(ChatMngTest, RoomNoticeIsANoticeLineOfThePublicViewOrSaysThereIsNone) {
    struct Case {
        const char* notice;
        const char* shown;  // nothing: the room has no notice
    };
    // Tags and line breaks are removed first and the rest is escaped, so a lone less-than sign
    // that opens no tag survives as an entity. A notice that has nothing left but white space
    // counts as none.
    const Case cases[] = {
        {"<b>欢迎光临</b>，文明聊天\r\n周末有活动", "--欢迎光临，文明聊天周末有活动"},
        {"1 < 2 & \"3\"", "--1 &lt; 2 &amp; &quot;3&quot;"},
        {"", nullptr},
        {" <br>\r\n ", nullptr},
    };
    for (const Case& c : cases) {
        FakeChatViews views;
        RecordingChatActions actions;
        TkivChatMng panel(views, actions, services());
        ChatMngSetup setup;
        setup.userId = kMe;
        setup.pathRes = folder_.path().string() + "/";
        panel.setUp(setup);
        panel.showRoomNotice(1001, "<i>一号房</i>", c.notice);
        EXPECT_TRUE(views.privateLines.empty()) << c.notice;
        ASSERT_EQ(views.publicLines.size(), 1u) << c.notice;
        const std::string& line = views.publicLines[0];
        if (c.shown != nullptr) {
            // A real notice is a line of kind 8, while the message that there is none is a system
            // line of kind 2.
            EXPECT_TRUE(line.starts_with("<div class=\"SystemMsg8\">")) << line;
            EXPECT_TRUE(contains(line, "☆房间公告☆： ")) << line;
            // Unlike the notice, the room name is escaped without removing its tags, so they
            // appear as readable text.
            EXPECT_TRUE(
                contains(line, std::string(c.shown) + " (&lt;i&gt;一号房&lt;/i&gt;(1001)  发布)"))
                << line;
        } else {
            EXPECT_TRUE(line.starts_with("<div class=\"SystemMsg2\">")) << line;
            EXPECT_TRUE(contains(line, "【系统】："));
            EXPECT_TRUE(contains(line, "本房间暂无公告")) << line;
        }
    }
}

TEST_F(ChatMngTest, ViewHandlersUseTheRoster) {
    setUp(2);
    EXPECT_EQ(panel_.userNick(42), "小红");
    EXPECT_FALSE(panel_.userNick(5));
    // Neither the own id nor one missing from the roster can become the target, so the selection
    // stays on everybody.
    panel_.selectUser(kMe);
    panel_.selectUser(5);
    EXPECT_EQ(panel_.functionPanel().target().id, 0);
    panel_.selectUser(42);
    EXPECT_EQ(panel_.functionPanel().target().id, 42);
    panel_.removeChatTarget(42);
    EXPECT_EQ(panel_.functionPanel().target().name, "大家");
}

TEST_F(ChatMngTest, ButtonsAndMenusGoToTheRoomWindow) {
    setUp(2);
    panel_.clickBarButton(BarButton::Collect);
    panel_.clickBarButton(BarButton::SetSkin, 10, 5);
    panel_.clickBarButton(BarButton::Exchange);
    // Gifts and Options open menus, which is the views' work. They therefore show up in
    // views_.calls and not among the actions.
    panel_.clickBarButton(BarButton::Gifts);
    // Choosing the entries in menu order gives "sent" and then "received" in the list below.
    for (const auto& [item, text] : TkivChatMng::giftMenu()) panel_.chooseGiftMenu(item);
    panel_.clickToolButton(ToolButton::RoomPost);
    panel_.clickToolButton(ToolButton::Options);
    EXPECT_EQ(actions_.calls, (std::vector<std::string>{"collect 1001我", "skin 15", "exchange",
                                                        "sent", "received", "post"}));
    EXPECT_EQ(views_.calls, (std::vector<std::string>{"giftMenu", "options"}));
    EXPECT_EQ(TkivChatMng::giftMenu()[0].second, "送礼详情");
}

TEST(ChatMngLayout, ExchangeAndGiftsArePlacedFromTheRight) {
    // The first three buttons run from the left at 2, 62 and 122. Entry 3 ends at 440 - 2 = 438
    // and entry 4 ends 5 pixels before entry 3 begins, so these two move with the width of the
    // bar.
    const auto bar = TkivChatMng::layoutButtons(440);
    EXPECT_EQ(bar[0].rect.leftPx, 2);
    EXPECT_EQ(bar[1].rect.leftPx, 2 + 53 + 7);
    EXPECT_EQ(bar[2].rect.leftPx, 2 + 53 + 7 + 53 + 7);
    EXPECT_EQ(bar[3].rect.leftPx + bar[3].rect.widthPx, 440 - 2);
    EXPECT_EQ(bar[4].rect.leftPx + bar[4].rect.widthPx, bar[3].rect.leftPx - 5);
    EXPECT_EQ(bar[3].rect.topPx, bar[2].rect.topPx);
    EXPECT_EQ(bar[0].rect.topPx, 2);  // 21 high, centred in 25
    EXPECT_EQ(bar[2].caption, "设置皮肤");
}

TEST(ChatMngFont, StylesTextReadsCaseSensitiveNamesAnywhere) {
    struct Case {
        const char* text;
        std::uint8_t styles;
    };
    // Names are found by plain search, so order, brackets and adjoining letters do not matter, but
    // upper and lower case do. Text without a known name gives 0.
    const Case cases[] = {
        {"[]", 0},
        {"[fsItalic,fsBold]", ChatFont::kBold | ChatFont::kItalic},
        {"[FSBOLD]", 0},
        {"xxfsUnderlineyy fsStrikeOut", ChatFont::kUnderline | ChatFont::kStrikeOut},
    };
    for (const Case& c : cases) EXPECT_EQ(TkivChatMng::parseFontStyles(c.text), c.styles) << c.text;
    // Writing follows a fixed order of bold, italic, underline, strike-out, whatever order the
    // text that was read had.
    EXPECT_EQ(TkivChatMng::fontStylesText(ChatFont::kBold | ChatFont::kUnderline),
              "[fsBold,fsUnderline]");
    EXPECT_EQ(TkivChatMng::fontStylesText(0), "[]");
    // 15 has the bits of all four styles set.
    EXPECT_EQ(TkivChatMng::fontStylesText(15), "[fsBold,fsItalic,fsUnderline,fsStrikeOut]");
}

TEST(ChatMngFont, ConfigFileIsPerManagerOrShared) {
    // At manager level 1 the folder is named after the user id, while at level 0 the id is ignored
    // and folder 0 is used.
    EXPECT_EQ(TkivChatMng::fontConfigFile("/p/", 1001, 1),
              std::filesystem::path("/p/1001/config.ini"));
    EXPECT_EQ(TkivChatMng::fontConfigFile("/p/", 1001, 0),
              std::filesystem::path("/p/0/config.ini"));
}

TEST_F(ChatMngTest, FontDefaultsThenSavedSettingsReadBack) {
    // Manager level 1 makes 1001/config.ini the file, which is the one read below.
    setUp(2, 1);
    // Nothing has been saved in the fresh folder yet, so these are the defaults.
    EXPECT_EQ(panel_.editorFont().name, "宋体");
    EXPECT_EQ(panel_.editorFont().sizePt, 11);
    EXPECT_EQ(panel_.editorFont().styles, 0);
    panel_.setEditorFont({"黑体", 14, 0x0000FF, ChatFont::kItalic | ChatFont::kStrikeOut});
    panel_.saveFont();
    const std::string saved = folder_.readFile("1001/config.ini");
    EXPECT_TRUE(contains(saved, "[FONTCONFIG]"));
    EXPECT_TRUE(contains(saved, "FontStyles=[fsItalic,fsStrikeOut]"));
    // Overwrites the font in memory, so the values checked after loading can come only from the
    // file.
    panel_.setEditorFont({});
    panel_.loadFont();
    EXPECT_EQ(panel_.editorFont().name, "黑体");
    EXPECT_EQ(panel_.editorFont().sizePt, 14);
    EXPECT_EQ(panel_.editorFont().colour, 0x0000FFu);
    EXPECT_EQ(panel_.editorFont().styles, ChatFont::kItalic | ChatFont::kStrikeOut);
}

}  // namespace
}  // namespace kiv
