/*
 * Drives a real hall window through login, room entry, tab switching, closing and re-entry, with
 * no server behind it. Requests the window sends are collected by a fake link, and the tests build
 * the answers themselves and feed them back through the same link. Time in the hall and its rooms
 * is a manual loop that moves only when a test advances it, while the web page loads in real time
 * under Qt's own event loop, so page steps need a real wait as well. The order is fixed: a probe
 * answer connects, a login answer brings the page, then a room query answer and an entry answer
 * open a room.
 */
#include "app/kivRoomHall.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/RoomTabBar.h"
#include "app/uChatPnl.h"
#include "app/uSelfInfo.h"
#include "foundation/ManualEventLoop.h"
#include "gifts/Gift.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "session/kivChatCFG.h"
#include "tests/app/FakeHallLink.h"
#include "tests/app/GuiSupport.h"
#include "tests/room/RoomFakes.h"

namespace kiv {
namespace {

// Both the one configured hall server and the sender of every record that deliver() hands over, so
// answers come from the address the hall was told to use.
constexpr std::uint32_t kHallServer = 0x0100007F;
constexpr std::uint16_t kPortHall = 23456;
// First of the three room ports in SetUp. A room query answer of {0, 1001, 1} sends the entry
// request here, which AnAcceptedRoomIsShownInItsPanelWithATab checks.
constexpr std::uint16_t kPortRoom1 = 20011;

// A hall page with one room link, one link of a foreign scheme and the look of a real one.
constexpr char kHallPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>hall</title>
<style>
body { font-family: sans-serif; margin: 0; background: #F4F7FB; border: 2px solid red; }
h1 { font-size: 16px; background: #3C7BD0; color: white; margin: 0; padding: 10px 16px; }
ul { list-style: none; padding: 12px 16px; margin: 0; }
li { display: inline-block; width: 200px; margin: 6px; padding: 12px; background: white;
     border: 1px solid #A8BEDC; border-radius: 4px; }
a { color: #2D63AD; font-size: 14px; text-decoration: none; }
span { color: #777; font-size: 12px; }
</style></head>
<body><h1>房间列表</h1><ul>
<li><a id="room" href="kivroomid:1001,0">大厅一号房</a><br><span>房间号 1001 · 12 人</span></li>
<li><a href="kivroomid:1002,0">音乐之声</a><br><span>房间号 1002 · 5 人</span></li>
<li><a href="kivroomid:1003,1">夜色聊吧</a><br><span>房间号 1003 · 8 人</span></li>
<li><a id="foreign" href="ftp://example.invalid/">帮助</a><br><span>说明</span></li>
</ul></body></html>
)";

// The window works on the loop, link, configuration, user record, gifts and figures owned by the
// fixture. Members are destroyed in reverse order of declaration, so hall_ must stay declared
// after them: it then goes first, while all it refers to still exists.
class HallWindow : public ::testing::Test {
protected:
    // The application object has to exist before any widget is built, hence guiApplication()
    // first. The window is shown here because isVisible() is false for every child of a hidden
    // window, and many checks rest on it.
    void SetUp() override {
        guiApplication();
        folder_ = freshFolder("hall");
        cfg_ = std::make_unique<TkivChatCFG>(folder_);
        pageFile_ = folder_ / "hall.html";
        // The stream is a temporary that closes at the end of this statement, so the whole page is
        // on disk before a login answer points the window to it.
        std::ofstream(pageFile_) << kHallPage;
        HallSettings settings;
        settings.hallServers = {kHallServer};
        settings.portHall = kPortHall;
        settings.roomPorts = {kPortRoom1, 20022, 20033};
        settings.applicationTitle = "聊天室";
        user_.userId = 7;
        user_.rights = 1;  // right 0: several rooms at once
        // Reappears as the password parameter of the hall page's address, where the login test
        // compares it.
        user_.passwordDigest = "0123456789abcdef0123456789abcdef";
        hall_ = std::make_unique<TfrmRoomHall>(loop_, link_, *cfg_, user_, settings);
        RoomHost host;
        host.loop = &loop_;
        host.makeLink = [] { return std::make_unique<test::FakeRoomLink>(); };
        host.figures = &figures_;
        host.pathRes = (folder_ / "Picture").string() + "/";
        host.gift = &gifts_;
        hall_->setRoomHost(std::move(host));
        hall_->show();
        status_ = hall_->findChild<QLabel*>(QStringLiteral("statusText"));
    }

    // Runs the hall's timers far enough for one queued record to be handled.
    void deliver(std::vector<std::uint8_t> record) {
        // Receiving alone does not handle the record; the 100 ms on the manual clock do. Each
        // delivery therefore also moves every other timer of the hall by that much.
        link_.receive(std::move(record), kHallServer, kPortHall);
        loop_.advance(100);
    }

    void logIn() {
        // The first probe goes out once three seconds have passed, so an answer delivered earlier
        // would answer nothing.
        loop_.advance(3000);
        deliver(buildProbeAnswer());
        LoginAnswer answer;
        answer.userId = 7;
        // Markup and a line break on purpose: the login test expects the cleaned form of this name
        // in the user record.
        answer.nickname = "<b>小明</b>\r\nsecond line";
        answer.hallPage = "file://" + pageFile_.string();
        answer.loginKey = 99;
        deliver(buildLoginAnswer(answer));
    }

    // Enters a room through the hall's room query and entry answers.
    void openRoom(std::int32_t roomId, const char* name) {
        // Connected, or the probe rounds end in a time-out message.
        if (!hall_->session().connected()) {
            // Runs for the first room only. A second openRoom() finds the session connected and
            // goes straight to the query.
            loop_.advance(3000);
            deliver(buildProbeAnswer());
        }
        loop_.advance(5000);
        hall_->session().enterRoom(roomId);
        // The query answer has to come before the entry answer and name the same room, since the
        // entry request is sent in reply to it.
        deliver(buildRoomQueryAnswer({0, roomId, 1}));
        EnterRoomAnswer answer;
        answer.roomId = roomId;
        answer.room.roomId = roomId;
        answer.room.name = name;
        deliver(buildEnterRoomAnswer(answer));
    }

    // Searches the whole widget tree, so hidden rooms are found too. The result is null for a room
    // without a panel; callers that use it directly rely on openRoom() having succeeded.
    TChatPnl* panelOf(std::int32_t roomId) const {
        for (TChatPnl* panel : hall_->findChildren<TChatPnl*>()) {
            if (panel->roomId() == roomId) return panel;
        }
        return nullptr;
    }

    QWidget* onShow() const { return hall_->findChild<QStackedWidget*>()->currentWidget(); }

    // The one row of tabs the user sees.
    RoomTabBar* visibleTabs() const {
        // Null means either no visible row or more than one. Comparing the result with a
        // particular bar thus also proves that no second row is on screen. Bars in hidden pages of
        // the stack don't count, as isVisible() takes the parents into account.
        RoomTabBar* found = nullptr;
        for (RoomTabBar* bar : hall_->findChildren<RoomTabBar*>()) {
            if (!bar->isVisible()) continue;
            if (found != nullptr) return nullptr;
            found = bar;
        }
        return found;
    }

    // A tab's look is carried by its object name: "atroom" for the room on show, "toolbutton" for
    // another open room, "roomnamebutton" for one marked by a whisper.
    static QString skinOf(const RoomTabBar* bar, int tab) { return bar->tab(tab)->objectName(); }

    bool statusShows(const char* text) const {
        return status_->isVisible() && status_->text() == QString::fromUtf8(text);
    }

    bool pageLoaded() {
        // The spy must be listening before logIn(), which starts the load. The wait runs Qt's
        // event loop for up to ten real seconds, and only if it succeeds is the signal's first
        // argument, the success flag, read from the spy.
        QSignalSpy loaded(hall_->hallView(), &QWebEngineView::loadFinished);
        logIn();
        return loaded.wait(10000) && loaded.front().front().toBool();
    }

    void clickLink(const char* id) {
        // The script runs asynchronously in the page's process, so nothing has happened yet when
        // this returns and callers have to wait for the effect. The id goes into the script
        // unescaped and must not contain a quote.
        hall_->hallView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('%1').click();").arg(QLatin1String(id)),
            QWebEngineScript::ApplicationWorld);
    }

    std::filesystem::path folder_;
    std::filesystem::path pageFile_;
    ManualEventLoop loop_;
    FakeHallLink link_;
    std::unique_ptr<TkivChatCFG> cfg_;
    OwnUserRecord user_;
    // Built from an empty span, so the rooms get a gift object without any data behind it.
    TGift gifts_{std::span<const std::uint8_t>{}};
    AccountFigures figures_;
    std::unique_ptr<TfrmRoomHall> hall_;
    // Owned by the window and looked up once in SetUp; null if no label has that object name.
    QLabel* status_ = nullptr;
};

// Follows the status line through three stages: before any time has passed, after the probe is
// sent at three seconds, and after its answer, which also triggers the login request.
TEST_F(HallWindow, ShowsTheStatusTextsTheHallSends) {
    ASSERT_NE(status_, nullptr);
    EXPECT_EQ(hall_->windowTitle(), QString::fromUtf8("房间大厅(7)"));
    EXPECT_TRUE(statusShows("准备初始化大厅"));
    loop_.advance(3000);
    EXPECT_TRUE(statusShows("获取服务器信息中"));
    ASSERT_EQ(link_.withCode(cmd::kHallProbe).size(), 1u);
    deliver(buildProbeAnswer());
    EXPECT_FALSE(link_.withCode(cmd::kLogin).empty());
    EXPECT_TRUE(statusShows("得到应答，与服务器建立连接"));
}

// Twelve seconds without an answer must end in the signal alone. The answerer would record and
// dismiss a message box, so its empty list shows that the failure was left to whoever receives
// loginFailedWith.
TEST_F(HallWindow, NoProbeAnswerGivesWayToTheLoginDialogWithTheTimeOut) {
    ModalAnswerer answerer(QMessageBox::Ok);
    QSignalSpy failed(hall_.get(), &TfrmRoomHall::loginFailedWith);
    loop_.advance(4 * 3000);
    EXPECT_TRUE(answerer.seen.empty());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), QString::fromUtf8("连接超时！"));
    EXPECT_FALSE(failed[0][1].toBool());
    EXPECT_FALSE(hall_->isVisible());
}

// Whether the window's frame sits on the screen's available area centred on `centre` where it
// fits, else from the area's edge, so that its title bar is on the screen. The place is
// chosen before the frame's size is known: it may be off by the frame's width.
::testing::AssertionResult placedAround(const QWidget& window, const QRect& area, QPoint centre) {
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1919, a frame
    // 800 wide centred on 960 belongs at 560; centred on 1800 it would start at 1400 and is held
    // at 1920 - 800 = 1120. For a frame 2000 wide the upper limit would be -80, below the lower
    // one, which std::clamp does not allow; std::max lifts it to 0, so the frame starts at the
    // area's edge.
    const QRect frame = window.frameGeometry();
    const QSize extra = frame.size() - window.geometry().size();
    const int x = std::clamp(centre.x() - frame.width() / 2, area.left(),
                             std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(centre.y() - frame.height() / 2, area.top(),
                             std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (area.contains(frame.topLeft()) && std::abs(frame.x() - x) <= extra.width() &&
        std::abs(frame.y() - y) <= extra.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame at " << frame.x() << "," << frame.y() << ", expected about " << x << "," << y;
}

TEST_F(HallWindow, StartsCentredOnItsScreenAndTheProfileOpensOverIt) {
    const QRect area = hall_->screen()->availableGeometry();
    EXPECT_TRUE(placedAround(*hall_, area, area.center()));

    // Moves the hall away from the middle of the screen, so that a profile window centred on the
    // screen can be told from one centred on the hall.
    hall_->move(area.topLeft() + QPoint(10, 20));
    openRoom(1001, "大厅一号房");
    QPushButton* selfInfo = nullptr;
    for (QPushButton* button : hall_->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text() == QString::fromUtf8("个人资料"))
            selfInfo = button;
    }
    ASSERT_NE(selfInfo, nullptr);
    selfInfo->click();
    const auto windows = hall_->findChildren<TfrmSelfInfo*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(placedAround(*windows.front(), area, hall_->frameGeometry().center()));
}

TEST_F(HallWindow, LoginRemembersTheIdAndTheLoadedPageHidesTheStatus) {
    ASSERT_TRUE(pageLoaded());
    EXPECT_FALSE(status_->isVisible());
    EXPECT_EQ(cfg_->loadLoginIds(), std::vector<std::string>{"7"});
    EXPECT_EQ(cfg_->loginKey(), 99);
    // The angle brackets are dropped and the text ends at the line break: "<b>小明</b>" followed by
    // a second line leaves "b小明/b".
    EXPECT_EQ(user_.nickname, "b小明/b");
    const QString address = hall_->hallView()->url().toString();
    // The page address from the login answer is extended with the user's id and digest, so the
    // check looks at the end of the address only; the folder before it varies.
    EXPECT_TRUE(address.endsWith(
        QStringLiteral("hall.html?UserID=7&password=0123456789abcdef0123456789abcdef&IsHide=0")))
        << address.toStdString();
    // The page paints after it has loaded: wait for its heading to show.
    waitUntil([&] { return hall_->grab().toImage().pixelColor(20, 60) != QColor(Qt::white); });
    saveScreenshot(*hall_, "hall.png");
}

TEST_F(HallWindow, ARoomLinkReachesTheRoomQueryAndIsNotFollowed) {
    ASSERT_TRUE(pageLoaded());
    const QUrl page = hall_->hallView()->url();
    loop_.advance(5000);
    clickLink("room");
    // The click travels through the web engine, so the query shows up only after real time has
    // passed; advancing the manual loop would not bring it.
    ASSERT_TRUE(waitUntil([&] { return !link_.withCode(cmd::kWhereIsRoom).empty(); }));
    EXPECT_EQ(readRoomQueryRoomId(link_.withCode(cmd::kWhereIsRoom).front().record), 1001);
    EXPECT_EQ(hall_->hallView()->url(), page);
    EXPECT_TRUE(statusShows("正在获取服务器信息"));
}

TEST_F(HallWindow, AForeignSchemeOpensNothing) {
    ASSERT_TRUE(pageLoaded());
    const QUrl page = hall_->hallView()->url();
    QSignalSpy finished(hall_->hallView(), &QWebEngineView::loadFinished);
    clickLink("foreign");
    // The result is ignored because no load is expected. The wait only gives a wrongly followed
    // link a second to show itself, so a passing run spends that whole second here.
    finished.wait(1000);
    EXPECT_EQ(hall_->hallView()->url(), page);
    EXPECT_TRUE(link_.withCode(cmd::kWhereIsRoom).empty());
}

TEST_F(HallWindow, AnAcceptedRoomIsShownInItsPanelWithATab) {
    ASSERT_TRUE(pageLoaded());
    loop_.advance(5000);
    // Takes the steps of openRoom() one by one, to look at the entry request between the two
    // answers.
    hall_->session().enterRoom(1001);
    deliver(buildRoomQueryAnswer({0, 1001, 1}));
    const auto enter = link_.withCode(cmd::kEnterRoom);
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_EQ(enter.front().port, kPortRoom1);
    EnterRoomAnswer answer;
    answer.roomId = 1001;
    answer.room.roomId = 1001;
    answer.room.name = "大厅一号房";
    deliver(buildEnterRoomAnswer(answer));

    auto* stack = hall_->findChild<QStackedWidget*>();
    auto* panel = qobject_cast<TChatPnl*>(stack->currentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->roomId(), 1001);
    EXPECT_EQ(panel->roomName(), QString::fromUtf8("大厅一号房"));
    ASSERT_NE(panel->roomWindow(), nullptr);
    EXPECT_EQ(panel->roomWindow()->windowTitle(), QString::fromUtf8("(1001)大厅一号房"));
    // The room's own row of tabs is the one on screen, with its room's tab current.
    RoomTabBar* tabs = visibleTabs();
    ASSERT_EQ(tabs, panel->roomWindow()->roomTabs());
    EXPECT_EQ(tabs->hallButton()->text(), QString::fromUtf8("  聊天大厅"));
    EXPECT_TRUE(tabs->tab(0)->isVisible());
    EXPECT_EQ(tabs->tab(0)->text(), QString::fromUtf8("大厅一号房"));
    EXPECT_EQ(skinOf(tabs, 0), QStringLiteral("atroom"));
    EXPECT_FALSE(tabs->tab(1)->isVisible());
    // Two spaces follow the application title here, right after entry, while the caption set by a
    // click on a tab has one. The expected texts are compared exactly and can't be shared.
    EXPECT_EQ(hall_->windowTitle(), QString::fromUtf8("聊天室  房间号:1001  用户号:7"));

    emit hall_->showHallMessage();
    EXPECT_EQ(stack->currentWidget(), hall_->hallView());
    EXPECT_EQ(hall_->windowTitle(), QString::fromUtf8("房间大厅(7)"));
    // Back on the hall page the hall's tool bar leads back to the room.
    ASSERT_EQ(visibleTabs(), hall_->toolBar());
    // One button, one name, in the hall's row and in the room's.
    EXPECT_EQ(hall_->toolBar()->hallButton()->text(), tabs->hallButton()->text());
    EXPECT_EQ(skinOf(hall_->toolBar(), 0), QStringLiteral("toolbutton"));
    EXPECT_FALSE(hall_->toolBar()->closeButton()->isVisible());
    hall_->toolBar()->tab(0)->click();
    EXPECT_EQ(stack->currentWidget(), panel);
    // Leaving for the hall page does not close the room: the request to show the room brings back
    // the same panel.
    emit hall_->showHallMessage();
    emit hall_->showRoomMessage();
    EXPECT_EQ(stack->currentWidget(), panel);
}

TEST_F(HallWindow, ClosingWhileARoomIsOnShowClosesOnlyTheRoom) {
    ASSERT_TRUE(pageLoaded());
    loop_.advance(5000);
    hall_->session().enterRoom(1001);
    deliver(buildRoomQueryAnswer({0, 1001, 1}));
    EnterRoomAnswer answer;
    answer.roomId = 1001;
    answer.room.name = "大厅一号房";
    deliver(buildEnterRoomAnswer(answer));
    ASSERT_EQ(hall_->session().openRooms().size(), 1u);

    // close() returns false when the window refuses to close. With a room on show the request goes
    // to the room instead, which is gone once the loop has run on.
    EXPECT_FALSE(hall_->close());
    loop_.advance(1000);
    EXPECT_TRUE(hall_->session().openRooms().empty());
    EXPECT_TRUE(hall_->isVisible());

    // With no room left the same call asks the user. The answerer presses Cancel, so the window
    // stays open, and it records the box as title and text joined by a bar.
    ModalAnswerer answerer(QMessageBox::Cancel);
    EXPECT_FALSE(hall_->close());
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0], QString::fromUtf8("退出程序|您确定退出聊天室吗？"));
}

TEST_F(HallWindow, TwoOpenRoomsShowTwoTabsAndHideTheOthers) {
    openRoom(1001, "大厅一号房");
    openRoom(1002, "音乐之声，一起来唱歌吧朋友们");
    ASSERT_EQ(onShow(), panelOf(1002));
    RoomTabBar* tabs = visibleTabs();
    ASSERT_EQ(tabs, panelOf(1002)->roomWindow()->roomTabs());
    EXPECT_FALSE(hall_->toolBar()->isVisible());
    EXPECT_EQ(tabs->tab(0)->text(), QString::fromUtf8("大厅一号房"));
    // Twelve single-byte characters: six double-byte ones.
    EXPECT_EQ(tabs->tab(1)->text(), QString::fromUtf8("音乐之声，一"));
    EXPECT_EQ(tabs->tab(1)->toolTip(), QString::fromUtf8("音乐之声，一起来唱歌吧朋友们"));
    EXPECT_EQ(skinOf(tabs, 0), QStringLiteral("toolbutton"));
    EXPECT_EQ(skinOf(tabs, 1), QStringLiteral("atroom"));
    // Tabs without a room stay hidden and keep the placeholder name, so only the first two may
    // show here.
    for (int i = 0; i < RoomTabBar::kTabs; ++i) {
        EXPECT_EQ(tabs->tab(i)->isVisible(), i < 2) << i;
        if (i >= 2) {
            EXPECT_EQ(tabs->tab(i)->text(), QString::fromUtf8("房间名")) << i;
        }
    }
    // The hidden room's row knows the same rooms.
    EXPECT_EQ(panelOf(1001)->roomWindow()->roomTabs()->tab(1)->text(),
              QString::fromUtf8("音乐之声，一"));
}

TEST_F(HallWindow, AWhisperMarksTheTabOfAHiddenRoomUntilItIsShown) {
    openRoom(1001, "大厅一号房");
    openRoom(1002, "音乐之声");
    RoomTabBar* tabs = panelOf(1002)->roomWindow()->roomTabs();
    // A whisper in the room on show marks nothing.
    panelOf(1002)->roomWindow()->markRoomTab();
    EXPECT_EQ(skinOf(tabs, 1), QStringLiteral("atroom"));
    panelOf(1001)->roomWindow()->markRoomTab();
    EXPECT_EQ(skinOf(tabs, 0), QStringLiteral("roomnamebutton"));
    EXPECT_EQ(skinOf(tabs, 1), QStringLiteral("atroom"));

    // Still marked on the hall page, until the room itself is shown.
    tabs->hallButton()->click();
    ASSERT_EQ(visibleTabs(), hall_->toolBar());
    EXPECT_EQ(skinOf(hall_->toolBar(), 0), QStringLiteral("roomnamebutton"));
    EXPECT_EQ(skinOf(hall_->toolBar(), 1), QStringLiteral("toolbutton"));
    hall_->toolBar()->tab(0)->click();
    ASSERT_EQ(onShow(), panelOf(1001));
    RoomTabBar* shown = visibleTabs();
    ASSERT_EQ(shown, panelOf(1001)->roomWindow()->roomTabs());
    EXPECT_EQ(skinOf(shown, 0), QStringLiteral("atroom"));
    EXPECT_EQ(skinOf(shown, 1), QStringLiteral("toolbutton"));
    shown->tab(1)->click();
    // Room 1001 is hidden again, yet its tab is plain: showing it once removed the mark for good,
    // not just while it was on show.
    EXPECT_EQ(skinOf(visibleTabs(), 0), QStringLiteral("toolbutton"));
}

TEST_F(HallWindow, ARoomTabShowsItsRoomAndNamesItInBothCaptions) {
    openRoom(1001, "大厅一号房");
    openRoom(1002, "音乐之声");
    // Room 1002, opened last, is on show, so this click has to switch rooms and change both
    // captions.
    visibleTabs()->tab(0)->click();
    ASSERT_EQ(onShow(), panelOf(1001));
    const QString caption = QString::fromUtf8("聊天室 房间号:1001  用户号:7");
    EXPECT_EQ(hall_->windowTitle(), caption);
    EXPECT_EQ(panelOf(1001)->roomWindow()->windowTitle(), caption);
    EXPECT_EQ(visibleTabs(), panelOf(1001)->roomWindow()->roomTabs());
    EXPECT_FALSE(panelOf(1002)->isVisible());
}

TEST_F(HallWindow, TheChatHallButtonBringsTheHallPageBack) {
    openRoom(1001, "大厅一号房");
    panelOf(1001)->roomWindow()->roomTabs()->hallButton()->click();
    EXPECT_EQ(onShow(), hall_->hallView());
    EXPECT_EQ(hall_->windowTitle(), QString::fromUtf8("房间大厅(7)"));
    EXPECT_EQ(visibleTabs(), hall_->toolBar());
    EXPECT_TRUE(hall_->toolBar()->tab(0)->isVisible());
}

TEST_F(HallWindow, TheCloseButtonClosesTheRoomOnShow) {
    openRoom(1001, "大厅一号房");
    openRoom(1002, "音乐之声");
    QPushButton* close = visibleTabs()->findChild<QPushButton*>(QStringLiteral("closeRoomButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    close->click();
    loop_.advance(1000);
    // The room on show goes, not the first one. Room 1001 takes its place, and the freed second
    // tab is hidden with its name reset to the placeholder.
    EXPECT_EQ(hall_->session().openRooms(), std::vector<std::int32_t>{1001});
    ASSERT_EQ(onShow(), panelOf(1001));
    RoomTabBar* tabs = visibleTabs();
    ASSERT_EQ(tabs, panelOf(1001)->roomWindow()->roomTabs());
    EXPECT_FALSE(tabs->tab(1)->isVisible());
    EXPECT_EQ(tabs->tab(1)->text(), QString::fromUtf8("房间名"));

    // Closing the last room leaves no panel to show, so the hall page returns with its own row and
    // no room tab.
    tabs->closeButton()->click();
    loop_.advance(1000);
    EXPECT_TRUE(hall_->session().openRooms().empty());
    EXPECT_EQ(onShow(), hall_->hallView());
    EXPECT_EQ(visibleTabs(), hall_->toolBar());
    EXPECT_FALSE(hall_->toolBar()->tab(0)->isVisible());
}

// A room whose server fell silent is entered again through the hall and stays in its panel:
// the same window joins again with the new answer's keys.
TEST_F(HallWindow, ARoomThatLostItsServerIsEnteredAgainInTheSamePanel) {
    // Replaces the host from SetUp before any room is opened, so that the room starts with a
    // silence limit of three seconds.
    RoomHost host;
    host.loop = &loop_;
    host.makeLink = [] { return std::make_unique<test::FakeRoomLink>(); };
    host.figures = &figures_;
    host.pathRes = (folder_ / "Picture").string() + "/";
    host.gift = &gifts_;
    host.settings.roomPorts = {kPortRoom1, 20022, 20033};
    host.settings.silenceMs = 3000;
    hall_->setRoomHost(std::move(host));
    logIn();
    openRoom(1001, "大厅一号房");
    TChatPnl* panel = panelOf(1001);
    ASSERT_NE(panel, nullptr);
    // This reference is used again after the second entry, which works only because the panel and
    // its window are kept.
    RoomSession& session = panel->roomWindow()->session();
    // Forgets the query of the first entry, so that the single one found below can only come from
    // the room's return.
    link_.sent.clear();
    // Just past the silence limit of 3000 ms with nothing received from the room's server, which
    // is what interrupts the session.
    loop_.advance(3000 + 250);
    ASSERT_TRUE(session.interrupted());
    loop_.advance(1000);
    const auto queries = link_.withCode(cmd::kWhereIsRoom);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(readRoomQueryRoomId(queries[0].record), 1001);
    deliver(buildRoomQueryAnswer({0, 1001, 1}));
    EnterRoomAnswer answer;
    answer.roomId = 1001;
    answer.room.roomId = 1001;
    answer.room.name = "大厅一号房";
    answer.user.userId = 7;
    answer.user.entryKey = 55;
    deliver(buildEnterRoomAnswer(answer));
    EXPECT_EQ(panelOf(1001), panel) << "the same panel and window";
    EXPECT_EQ(hall_->findChildren<TChatPnl*>().size(), 1);
    // The key of the second answer has reached the existing session, so a new join is made with 55
    // and not with the key from the first entry.
    EXPECT_EQ(session.identity().entryKey, 55);
    EXPECT_TRUE(session.interrupted()) << "until the join answer comes";
}

}  // namespace
}  // namespace kiv
