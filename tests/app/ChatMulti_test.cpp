/*
 * Drives a whole room window against a fake server link and a hand-stepped clock, and checks both
 * what the user sees and what goes out. The fixture builds the host, shows the window and starts
 * it with an accepted room. A test then queues a wire record with deliver, or clicks and types as
 * a user would. Results are read from the fake link's sent records, from the widgets, or from the
 * chat views' documents by script. Script answers come asynchronously, so view contents are
 * polled, while sent records are checked directly after the action. The last test covers the news
 * line's offset arithmetic alone.
 */
#include "app/ChatMulti.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/MemberListModel.h"
#include "app/MemberTabs.h"
#include "app/NewsLine.h"
#include "app/RoomTabBar.h"
#include "app/UserListView.h"
#include "app/uUserInfo.h"
#include "app/views/ukivWebEdit.h"
#include "app/views/ukivWebView.h"
#include "chat/ChatRelays.h"
#include "foundation/Gbk.h"
#include "foundation/IniFile.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/WireRecord.h"
#include "gifts/Gift.h"
#include "session/HallView.h"
#include "session/SetSkin.h"
#include "tests/app/GuiSupport.h"
#include "tests/room/RoomFakes.h"

namespace kiv {
namespace {

using test::Bytes;
using test::message;

constexpr std::int32_t kOwnId = 7;
// The expected window title and the copied room link spell this number out as 1001, so they have
// to change with it.
constexpr std::int32_t kRoomId = 1001;

// Two gifts of two categories, for a give panel with content.
std::vector<std::uint8_t> giftRecords() {
    // Holds exactly two records back to back. The first is written to the leading
    // kRecordSizeBytes, the second to what subspan leaves after them, which is again one full
    // record.
    std::vector<std::uint8_t> bytes(2 * TGift::kRecordSizeBytes);
    GiftRecord rose;
    rose.id = 3;
    rose.name = "玫瑰";
    rose.category = "普通";
    rose.unit = "朵";
    GiftRecord car;
    car.id = 40;
    car.name = "跑车";
    car.category = "豪华";
    car.unit = "辆";
    TGift::writeRecord(rose, std::span(bytes).first(TGift::kRecordSizeBytes));
    TGift::writeRecord(car, std::span(bytes).subspan(TGift::kRecordSizeBytes));
    return bytes;
}

// Builds a relayed chat line as the server sends it: fields at fixed offsets, then the text from
// offset 145 to the end. The size is counted in GBK bytes, not characters: "大家晚上好" has five
// characters of two bytes each, so the record is 145 + 10 = 155 bytes long.
Bytes publicChat(std::int32_t speaker, std::string_view name, std::string_view text) {
    Bytes bytes = message(cmd::kPublicChatLine, 145 + utf8ToGbk(text).size());
    test::Fill fill(bytes);
    fill.putI32(8, speaker);
    fill.putSs(16, 30, name);
    fill.putSs(51, 30, "大家");
    fill.putSs(104, 8, "20:15:03");
    fill.putSs(116, 15, "宋体");
    fill.putI32(132, 11);
    fill.putI32(136, 0x00804000);
    const std::string gbk = utf8ToGbk(text);
    // The length field has to agree with the bytes that follow, so it is taken from the converted
    // text and not from the UTF-8 argument.
    fill.putI32(141, static_cast<std::int32_t>(gbk.size()));
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        fill.putU8(145 + i, static_cast<std::uint8_t>(gbk[i]));
    }
    return bytes;
}

Bytes memberList(const std::vector<MemberRecord>& members) {
    // The member count sits at offset 20 and the records follow from 24 without gaps, so member i
    // starts at 24 + i * kBytes. An empty vector gives just the 24 leading bytes with a count of
    // 0.
    Bytes list = message(cmd::kMemberList, 24 + members.size() * MemberRecord::kBytes);
    test::Fill(list).putI32(20, static_cast<std::int32_t>(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        test::putMember(list, 24 + i * MemberRecord::kBytes, members[i]);
    }
    return list;
}

// A registered member whose level and management orders are the same number, so a test sets both
// with one argument.
MemberRecord registered(std::int32_t id, std::string name, std::uint8_t order) {
    MemberRecord member = test::member(id, std::move(name));
    member.userType = MemberRecord::kRegistered;
    member.levelOrder = order;
    member.manageOrder = order;
    member.levelColour = 0x00804000;
    member.manageColour = 0x00804000;
    return member;
}

// A program folder with two skins, the first one chosen.
std::unique_ptr<TSetSkin> twoSkins(const std::filesystem::path& folder) {
    // The folder itself must already exist, as create_directory makes just the last level. Each
    // stream below is a temporary that closes at the end of its statement, so the files are
    // complete on disk before TSetSkin is constructed.
    std::filesystem::create_directory(folder / "Skin");
    std::ofstream(folder / "Skin" / "Skin.ini", std::ios::binary)
        << utf8ToGbk("[Skin]\r\n经典=light.skn\r\n夜色=night.skn\r\n");
    std::ofstream(folder / "Skin" / "light.skn") << "#frmChatMulti { background: #FFFFFF; }";
    std::ofstream(folder / "Skin" / "night.skn") << "#frmChatMulti { background: #101010; }";
    return std::make_unique<TSetSkin>(folder);
}

// Gives each test a fresh window already started in room 1001 as user 7. Derived fixtures change
// the room by overriding roomLinks or roomNote. This works because SetUp runs after construction,
// when virtual calls reach the override.
class RoomWindow : public ::testing::Test {
protected:
    // The application object comes first because widgets cannot be created without it. The window
    // is shown before the room starts, since isVisible would be false for its children otherwise.
    void SetUp() override {
        guiApplication();
        programFolder_ = freshFolder("room_program");
        skin_ = twoSkins(programFolder_);
        RoomHost host;
        host.loop = &loop_;
        // The window owns the link. The fixture keeps a plain pointer to it, to queue inbound
        // records and look at the sent ones.
        host.makeLink = [this] {
            auto link = std::make_unique<test::FakeRoomLink>();
            link_ = link.get();
            return link;
        };
        host.settings = {
            .roomPorts = {24011, 24022, 24033}, .clientId = 5, .adapterAddress = "00AABBCCDDEE"};
        // Hands over a pointer, so the coins and score assigned to figures_ further down, before
        // the window is built, are the ones the window finds.
        host.figures = &figures_;
        // Answers no for any path, which keeps the roster independent of the files on the machine
        // running the tests.
        host.rosterSetup.fileExists = [](const auto&) { return false; };
        host.pathRes = freshFolder("room").string() + "/";
        host.gift = &gifts_;
        host.skin = skin_.get();
        host.roomPageUrl = "http://127.0.0.1:23480/";
        figures_ = {.coins = 1200, .score = 35};
        window_ = std::make_unique<TfrmChatMulti>(host);
        window_->resize(1100, 720);
        window_->show();
        room_.answer.roomId = kRoomId;
        room_.answer.room.roomId = kRoomId;
        room_.answer.room.name = "大厅一号房";
        room_.answer.room.networkLine = 1;
        room_.answer.room.note = roomNote();
        // The empty middle entry is deliberate input: the join answer test looks for the first and
        // third lines, the first one with its tags removed.
        room_.answer.room.welcome = {"<i>欢迎光临</i>本房间", "", "周末有抽奖活动"};
        room_.answer.room.welcomeStyle = "color:#C03000;";
        room_.answer.room.links = roomLinks();
        room_.answer.user.userId = kOwnId;
        room_.answer.user.nickname = "小明";
        room_.answer.user.userType = MemberRecord::kRegistered;
        room_.serverAddress = 0x0100007F;
        window_->start(room_);
    }

    // One complete link among three incomplete ones: two are wholly empty and one has a caption
    // but a single blank as its address. Just the complete one may become a button.
    virtual std::array<RoomDescriptor::WebLink, 4> roomLinks() const {
        return {RoomDescriptor::WebLink{}, {"官方网站", "http://127.0.0.1/"}, {"论坛", " "}, {}};
    }

    virtual std::string roomNote() const {
        return "<b>欢迎来到大厅一号房</b>，文明聊天，快乐每一天！\r\nsecond";
    }

    // Clicks the chat panel's tool button with that hint.
    void clickToolButton(const char* hint) {
        for (QToolButton* button :
             window_->findChildren<QToolButton*>(QStringLiteral("toolbutton"))) {
            if (button->toolTip() == QString::fromUtf8(hint)) {
                button->click();
                return;
            }
        }
        // FAIL returns from this helper and not from the test that called it, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop there too.
        FAIL() << "no tool button " << hint;
    }

    // The text of each line of that class in the view, joined by '|'.
    QString linesOfClass(TkivWebChat* view, const char* lineClass) {
        // Reading textContent drops the markup inside a line. When no element has the class the
        // join gives an empty string, which the test without a notice uses to show that no notice
        // line was written.
        const std::string script = std::string("[...document.querySelectorAll('.") + lineClass +
                                   "')].map(line => line.textContent).join('|')";
        return dom(view, script.c_str());
    }

    // Hands a record to the room and runs one timer tick.
    void deliver(Bytes record) {
        link_->inbound.push_back(std::move(record));
        // The queued record is picked up on the timer tick. Time moves only by this call, so the
        // room has handled the record when deliver returns, though the view's page may show it
        // later.
        loop_.advance(RoomSession::kTimerIntervalMs);
    }

    // The value of a script run on the view's document.
    QString dom(TkivWebChat* view, const char* script) {
        // Gives an empty string when the view does not become ready or the script does not answer
        // in time, the same as for a script whose value is empty.
        if (!waitUntil([view] { return view->isReady(); })) return {};
        std::optional<QVariant> result;
        view->flushScripts();
        // The call returns before the script has run, and the callback fills in the result later,
        // hence the wait after it. ApplicationWorld keeps the script apart from the page's own
        // scripts while it still sees the same document.
        view->page()->runJavaScript(QString::fromUtf8(script), QWebEngineScript::ApplicationWorld,
                                    [&result](const QVariant& value) { result = value; });
        waitUntil([&result] { return result.has_value(); });
        return result.value_or(QVariant()).toString();
    }

    QString text(TkivWebChat* view) { return dom(view, "document.body.textContent"); }

    // Asks again until the text turns up or the wait gives up, because a delivered line reaches
    // the page with a delay. Tests check that a text is absent after such a wait, so that the page
    // has had time to change.
    bool shows(TkivWebChat* view, const char* utf8) {
        const QString wanted = QString::fromUtf8(utf8);
        return waitUntil([&] { return text(view).contains(wanted); });
    }

    QPushButton* barButton(const char* caption) const {
        for (QPushButton* button : window_->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(caption)) return button;
        }
        return nullptr;
    }

    std::filesystem::path programFolder_;
    std::unique_ptr<TSetSkin> skin_;
    ManualEventLoop loop_{1000};
    TGift gifts_{giftRecords()};
    AccountFigures figures_;
    AcceptedRoom room_;
    // Not owned; null until the window asks for its link through makeLink.
    test::FakeRoomLink* link_ = nullptr;
    // Declared last so that it is destroyed first. The window was given raw pointers to loop_,
    // gifts_, figures_ and the skin, and these must outlive it.
    std::unique_ptr<TfrmChatMulti> window_;
};

TEST_F(RoomWindow, StartSendsTheJoinRequestAndShowsTheRoom) {
    const auto joins = link_->withCode(cmd::kJoin);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].size(), 76u);
    EXPECT_EQ(link_->port, 24011);
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("(1001)大厅一号房"));
    // The news line takes the first line of the room's note without its tags; the "second" after
    // the line break is left out. The notice button, in contrast, joins both lines.
    EXPECT_EQ(window_->newsLine()->text(),
              QString::fromUtf8("欢迎来到大厅一号房，文明聊天，快乐每一天！"));
    EXPECT_TRUE(window_->newsLine()->isScrolling());
    const auto labels = window_->findChildren<QLabel*>(QStringLiteral("toolpanel"));
    QStringList texts;
    for (const QLabel* label : labels) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("金币：1200")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("积分：35")));
}

TEST_F(RoomWindow, JoinAnswerShowsTheWelcomeLinesInThePrivateView) {
    Bytes answer = message(cmd::kJoinAnswer, 186);
    test::Fill(answer).putI32(20, 4242);
    deliver(answer);
    EXPECT_EQ(window_->session().identity().sessionKey, 4242);
    EXPECT_TRUE(shows(window_->privateView(), "☆房间提示☆:欢迎光临本房间"));
    EXPECT_TRUE(shows(window_->privateView(), "☆房间提示☆:周末有抽奖活动"));
    EXPECT_FALSE(text(window_->publicView()).contains(QString::fromUtf8("房间提示")));
}

TEST_F(RoomWindow, RelayedPublicChatLineAppearsInThePublicView) {
    deliver(publicChat(12, "阿强", "大家晚上好"));
    EXPECT_TRUE(shows(window_->publicView(), "大家晚上好"));
    EXPECT_TRUE(text(window_->publicView()).contains(QString::fromUtf8("阿强")));
    EXPECT_FALSE(text(window_->privateView()).contains(QString::fromUtf8("大家晚上好")));
}

TEST_F(RoomWindow, TextSentFromTheEditorGoesOutAsAChatRequest) {
    auto* editor = window_->findChild<TkivWebEdit*>(QStringLiteral("editor"));
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QString::fromUtf8("大家好"));
    editor->sendMessage();
    const auto requests = link_->withCode(cmd::kChat);
    ASSERT_EQ(requests.size(), 1u);
    const RecordReader request(requests[0]);
    EXPECT_EQ(request.getI32(8), kOwnId);
    // Searches the whole request for the GBK bytes, so the test does not depend on where in the
    // record the text is placed.
    EXPECT_EQ(request.getI32(12), kRoomId);
    EXPECT_NE(std::string(requests[0].begin(), requests[0].end()).find(utf8ToGbk("大家好")),
              std::string::npos);
}

TEST_F(RoomWindow, DiceAndFlowerButtonsGoOutThroughTheRoomsChat) {
    loop_.advance(5000);
    window_->chat().clickToolButton(ToolButton::Dice);
    window_->chat().clickToolButton(ToolButton::Flower);
    const auto throws = link_->withCode(cmd::kDice);
    ASSERT_EQ(throws.size(), 1u);
    EXPECT_EQ(RecordReader(throws[0]).getSs(20, 30), "小明");
    const auto phrases = link_->withCode(cmd::kFunPhrase);
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_EQ(RecordReader(phrases[0]).getI32(26), 0);  // the chat target is everybody
    EXPECT_EQ(window_->session().tracker().size(), 1u);
}

TEST_F(RoomWindow, RoomNoticeButtonShowsTheRoomsNoticeInThePublicView) {
    const std::size_t sentBefore = link_->sent.size();
    ASSERT_NO_FATAL_FAILURE(clickToolButton("房间公告"));
    ASSERT_TRUE(shows(window_->publicView(), "☆房间公告☆"));
    // One notice line, its tags gone and its lines joined, published by the room.
    EXPECT_EQ(linesOfClass(window_->publicView(), "SystemMsg8"),
              QString::fromUtf8("☆房间公告☆： --欢迎来到大厅一号房，文明聊天，快乐每一天！second"
                                " (大厅一号房(1001)  发布)"));
    EXPECT_FALSE(text(window_->privateView()).contains(QString::fromUtf8("房间公告")));
    // Shown from what the room already knows: nothing goes to the server.
    EXPECT_EQ(link_->sent.size(), sentBefore);
}

class RoomWindowWithoutNotice : public RoomWindow {
protected:
    // Not an empty string, but nothing readable is left once the tag and the white space are gone,
    // and that has to count as having no notice.
    std::string roomNote() const override { return " <br>\r\n"; }
};

TEST_F(RoomWindowWithoutNotice, RoomNoticeButtonSaysThereIsNone) {
    ASSERT_NO_FATAL_FAILURE(clickToolButton("房间公告"));
    ASSERT_TRUE(shows(window_->publicView(), "本房间暂无公告"));
    EXPECT_EQ(linesOfClass(window_->publicView(), "SystemMsg2"),
              QString::fromUtf8("【系统】：本房间暂无公告"));
    EXPECT_EQ(linesOfClass(window_->publicView(), "SystemMsg8"), QString());
}

// The strip under the room tabs: the room's link buttons, or nothing at all.
QStringList linkButtons(const TfrmChatMulti& window) {
    QStringList captions;
    const auto* strip = window.findChild<QFrame*>(QStringLiteral("linkstrip"));
    // A missing strip and a hidden one both give an empty list. Since isVisible also depends on
    // the parents, the result means something only while the window is shown.
    if (strip == nullptr || !strip->isVisible()) return captions;
    for (const QPushButton* button : strip->findChildren<QPushButton*>())
        captions << button->text();
    return captions;
}

TEST_F(RoomWindow, TheRoomsLinkButtonsShowUnderTheTabs) {
    // A link without an address is no button.
    EXPECT_EQ(linkButtons(*window_), QStringList{QString::fromUtf8("官方网站")});
}

class RoomWindowWithoutLinks : public RoomWindow {
protected:
    std::array<RoomDescriptor::WebLink, 4> roomLinks() const override { return {}; }
};

TEST_F(RoomWindowWithoutLinks, LeavesNoEmptyBandUnderTheTabs) {
    const auto* strip = window_->findChild<QFrame*>(QStringLiteral("linkstrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());
    // The member column starts right under the tabs.
    EXPECT_EQ(window_->memberPanel()->mapTo(window_.get(), QPoint(0, 0)).y(),
              window_->roomTabs()->geometry().bottom() + 1);
}

TEST_F(RoomWindow, DiceThrownAppearsInThePublicView) {
    deliver(buildDiceThrown(UserId{12}, "阿强", 3, 5));
    EXPECT_TRUE(shows(window_->publicView(), "★系统★:阿强(12)掷出骰子"));
}

TEST_F(RoomWindow, RefusalForAMemberWhoLeftDropsHimFromTheChatTargets) {
    deliver(memberList({registered(kOwnId, "小明", 5), registered(12, "阿强", 3)}));
    // Emitting the signal directly adds member 12 to the target box without simulating the mouse.
    // The box then holds two entries, everybody and this member.
    emit window_->memberBox(RosterViews::kMembers)->dbUser(12);
    auto* targets = window_->findChild<QComboBox*>(QStringLiteral("targetbox"));
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(targets->count(), 2);
    deliver(buildChatRefused(UserId{12}, ChatRefusalReason::TargetGone));
    EXPECT_TRUE(shows(window_->privateView(), "用户已不在本房间,信息发送失败!"));
    // The refusal takes the member out of the box and also moves the current target back to
    // everybody, id 0, so the next message is not addressed to someone who has left.
    ASSERT_EQ(targets->count(), 1);
    EXPECT_EQ(targets->currentText(), QString::fromUtf8("大家"));
    EXPECT_EQ(window_->chat().functionPanel().target().id, 0);
}

TEST_F(RoomWindow, MemberListFillsTheMemberTab) {
    deliver(memberList(
        {registered(kOwnId, "小明", 5), registered(12, "阿强", 3), registered(15, "小红", 1)}));
    const TMemberListModel* members = window_->memberBox(RosterViews::kMembers)->memberModel();
    ASSERT_EQ(members->rowCount(), 3);
    QStringList ids;
    // Checks each row against the session's store through the row's user id, so the names must
    // match whatever order the rows are sorted in.
    for (int row = 0; row < members->rowCount(); ++row) {
        const QModelIndex index = members->index(row);
        ids << index.data(TMemberListModel::kUserIdRole).toString();
        EXPECT_EQ(index.data().toString(),
                  QString::fromUtf8(window_->session()
                                        .store()
                                        .find(index.data(TMemberListModel::kUserIdRole).toInt())
                                        ->nickname));
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.contains(QStringLiteral("12")));
    // Waited for instead of read once, so the tab may take its caption later than the rows are
    // filled.
    EXPECT_TRUE(waitUntil([this] {
        return window_->memberTabs()->tabText(RosterViews::kMembers) ==
               QString::fromUtf8(window_->session().views().caption(RosterViews::kMembers));
    }));
}

TEST_F(RoomWindow, ClickOnAMemberMakesItTheChatTarget) {
    deliver(memberList({registered(kOwnId, "小明", 5), registered(12, "阿强", 3)}));
    TUserTreeView* members = window_->memberBox(RosterViews::kMembers);
    // Relies on member 12, with order 3, standing in the first row ahead of the user's own entry
    // with order 5. The rectangle is in viewport coordinates, which is why the click goes to the
    // viewport and not to the view itself.
    const QPoint row = members->visualRect(members->memberModel()->index(0)).center();
    QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(window_->chat().functionPanel().target().id, 12);
}

TEST_F(RoomWindow, MemberInformationAnswerOpensOneWindowPerMember) {
    // Builds answers that differ in id and age alone, so the age shown tells which answer a window
    // was last filled from.
    const auto answer = [](std::int32_t id, std::int16_t age) {
        Bytes bytes = message(cmd::kMemberInfoAnswer, 20 + MemberInfo::kBytes);
        test::Fill fill(bytes);
        fill.putI32(20, id);
        fill.putSs(24, 30, "阿强");
        fill.putI16(59, age);
        return bytes;
    };
    window_->session().requestMemberInfo(12);
    ASSERT_EQ(link_->withCode(cmd::kMemberInfo).size(), 1u);
    deliver(answer(12, 20));
    deliver(answer(12, 21));
    // Two answers for member 12 must leave one window showing the later age, 21, and the answer
    // for member 15 then adds a second. The windows are found as children of the room window, so
    // they have to be created with it as an ancestor.
    const auto windows = window_->findChildren<TfrmUserInfo*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_TRUE(windows[0]->isModal());
    EXPECT_EQ(windows[0]->findChild<QLineEdit*>(QStringLiteral("age"))->text(),
              QStringLiteral("21"));
    deliver(answer(15, 30));
    EXPECT_EQ(window_->findChildren<TfrmUserInfo*>().size(), 2);
}

TEST_F(RoomWindow, RoomInConversationScreenshot) {
    Bytes answer = message(cmd::kJoinAnswer, 186);
    deliver(answer);
    deliver(memberList({registered(kOwnId, "小明", 5), registered(12, "阿强", 3),
                        registered(15, "小红", 1), registered(21, "星星点灯", 4),
                        registered(30, "路人甲", 6)}));
    deliver(publicChat(12, "阿强", "大家晚上好，今天谁来唱歌？"));
    deliver(publicChat(15, "小红", "我来！等我调一下麦"));
    deliver(publicChat(21, "星星点灯", "欢迎新朋友小明 ^_^"));
    // The chat lines were delivered in order, so waiting for the last one is enough for all three
    // to be in the picture.
    ASSERT_TRUE(shows(window_->publicView(), "欢迎新朋友"));
    ASSERT_TRUE(shows(window_->privateView(), "周末有抽奖活动"));
    // The news line has moved in by a few steps.
    const int start = window_->newsLine()->offset();
    // The offset shrinks as the text moves left, so three steps of movement show as a value at
    // least 3 * kStepPx below the start.
    ASSERT_TRUE(
        waitUntil([&] { return window_->newsLine()->offset() <= start - 3 * TNewsLine::kStepPx; }));
    saveScreenshot(*window_, "room.png");
}

TEST_F(RoomWindow, TheSkinMenuSwitchesTheWholeApplicationAtOnce) {
    // The style sheet belongs to the application and would carry over into later tests, so it is
    // kept here and put back at the end.
    const QString before = qApp->styleSheet();
    QPushButton* setSkin = barButton("设置皮肤");
    ASSERT_NE(setSkin, nullptr);
    {
        // Has to exist before the click, as it picks the entry at index 1 while the menu is open.
        // The check marks it records are those from before the choice, so the first skin is still
        // marked.
        MenuChooser chooser(1);
        setSkin->click();
        EXPECT_EQ(chooser.items,
                  (QStringList{QString::fromUtf8("经典"), QString::fromUtf8("夜色")}));
        EXPECT_EQ(chooser.checked, (QList<bool>{true, false}));
    }
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("#frmChatMulti { background: #101010; }"));
    // The default of -1 differs from both skin indexes, so a key that was never written cannot
    // pass for a saved choice.
    EXPECT_EQ(IniFile::load(programFolder_ / "Config.ini").readInt("Set", "SkinIndex", -1), 1);
    {
        // Closed without a choice: the night skin stays, and the menu says so.
        MenuChooser chooser(-1);
        setSkin->click();
        EXPECT_EQ(chooser.checked, (QList<bool>{false, true}));
    }
    EXPECT_EQ(skin_->gSkinIndex(), 1);
    qApp->setStyleSheet(before);
}

TEST_F(RoomWindow, CopyRoomPutsTheRoomPageOnTheClipboardAndSaysSo) {
    auto* copy = window_->findChild<QPushButton*>(QStringLiteral("copyRoomButton"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisible());
    // Emptied first, so that text left by an earlier copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    // Set up before the click because the message box holds up the click until it is answered.
    // What it has seen is recorded as the caption and the text joined by '|'.
    ModalAnswerer answerer(QMessageBox::Ok);
    copy->click();
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(),
        QStringLiteral("http://127.0.0.1:23480/kivoo_web_/index.htm?RoomID=1001&vpport=24011"));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(
        answerer.seen[0],
        QString::fromUtf8("提示|房间地址已经复制，使用Ctrl+V粘贴快去告诉你的朋友一起来玩吧！"));
}

TEST(NewsLine, StepsLeftAndRestartsAtTheRightEdge) {
    // The arguments are the current offset, the text's width and the line's width. A step takes 3
    // off the offset. From -48 it would give -51 and put the right end of a text 50 wide at -1,
    // out of sight, so the offset becomes the line's width, 300.
    EXPECT_EQ(TNewsLine::nextOffset(100, 50, 300), 97);
    // Still partly visible: the text's right end is at 2.
    EXPECT_EQ(TNewsLine::nextOffset(-45, 50, 300), -48);
    // Gone past the left edge: back to the right.
    EXPECT_EQ(TNewsLine::nextOffset(-48, 50, 300), 300);
}

}  // namespace
}  // namespace kiv
