// The client as a user sees it: a real kivserver with its demo data, demo members played by
// kivbot, and the client's windows clicked and typed into.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <set>

#include "app/ChatMulti.h"
#include "app/MemberListModel.h"
#include "app/UserListView.h"
#include "app/kivRoomHall.h"
#include "app/uChatPnl.h"
#include "app/views/ukivWebView.h"
#include "room/RosterViews.h"
#include "tests/app/GuiSupport.h"
#include "tests/app/e2e/DemoBot.h"
#include "tests/app/e2e/DemoClientTest.h"
#include "tests/app/e2e/Patience.h"

namespace kiv::e2e {
namespace {

// docs/demo-accounts.md
constexpr std::int32_t kXiaoming = 10001;     // an ordinary member: one room at a time
constexpr std::int32_t kVipXiaohong = 10002;  // may keep five rooms open
constexpr std::int32_t kOwner = 10003;
constexpr std::int32_t kSiteManager = 10004;
// The service keeps the first two demo rooms company with members of its own; these rooms
// hold only who the test puts there.
constexpr std::int32_t kNewcomerRoom = 1005;
constexpr char kNewcomerRoomName[] = "新手交流区";
constexpr const char* kNewcomerRoomWelcome[] = {"欢迎新朋友！", "公聊间隔为5秒。"};
constexpr std::int32_t kNightRoom = 1006;
constexpr char kNightRoomName[] = "深夜电台";
constexpr std::int32_t kHallRoom = 1001;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::set<std::int32_t> memberIds(const TfrmChatMulti& room) {
    std::set<std::int32_t> ids;
    const TMemberListModel* model = room.memberBox(RosterViews::kMembers)->memberModel();
    for (int row = 0; row < model->rowCount(); ++row)
        ids.insert(model->index(row).data(TMemberListModel::kUserIdRole).toInt());
    return ids;
}

QString memberNames(const TfrmChatMulti& room) {
    QStringList names;
    const TMemberListModel* model = room.memberBox(RosterViews::kMembers)->memberModel();
    for (int row = 0; row < model->rowCount(); ++row) names << model->index(row).data().toString();
    return names.join(QStringLiteral(", "));
}

bool shows(TkivWebChat* view, const char* line) {
    return waitUntil([&] { return pageText(*view).contains(text(line)); }, kPatienceMs);
}

// Types as an input method does, which is how Chinese text reaches the editor, and presses
// the send button.
void say(TfrmChatMulti& room, const char* line) {
    auto* editor = room.findChild<QTextEdit*>(QStringLiteral("editor"));
    ASSERT_NE(editor, nullptr);
    QInputMethodEvent typed;
    typed.setCommitString(text(line));
    QApplication::sendEvent(editor, &typed);
    ASSERT_EQ(editor->toPlainText(), text(line));
    for (QPushButton* button : room.findChildren<QPushButton*>()) {
        if (button->text() == text("发送")) {
            button->click();
            return;
        }
    }
    FAIL() << "no send button";
}

// Double-clicks the member in the member view: the member becomes the chat target.
void pickMember(TfrmChatMulti& room, std::int32_t memberId) {
    TUserTreeView* box = room.memberBox(RosterViews::kMembers);
    const TMemberListModel* model = box->memberModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex item = model->index(row);
        if (item.data(TMemberListModel::kUserIdRole).toInt() != memberId) continue;
        box->scrollTo(item);
        const QPoint at = box->visualRect(item).center();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->visualRect(item).center());
        return;
    }
    FAIL() << "member " << memberId << " is not in the member view";
}

TEST_F(DemoClientTest, TheMembersPresentAndTheWelcomeLinesShowInADemoRoom) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    const auto owner = botIn(kOwner, kNewcomerRoom);
    const auto siteManager = botIn(kSiteManager, kNewcomerRoom);
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNewcomerRoom));
    TfrmChatMulti& room = *roomOnShow();

    const std::set<std::int32_t> everybody{kXiaoming, kOwner, kSiteManager};
    EXPECT_TRUE(waitUntil([&] { return memberIds(room) == everybody; }, kPatienceMs))
        << memberNames(room).toStdString();
    EXPECT_TRUE(memberNames(room).contains(text("房主老王"))) << memberNames(room).toStdString();
    EXPECT_TRUE(memberNames(room).contains(text("站长"))) << memberNames(room).toStdString();
    for (const char* welcome : kNewcomerRoomWelcome) {
        EXPECT_TRUE(shows(room.privateView(), welcome))
            << pageText(*room.privateView()).toStdString();
    }
    EXPECT_FALSE(pageText(*room.publicView()).contains(text(kNewcomerRoomWelcome[0])));
    saveDocScreenshot(hall(), "room.png");

    // The view follows the room: a member who leaves goes from it.
    ASSERT_TRUE(siteManager->send("quit"));
    const std::set<std::int32_t> afterLeaving{kXiaoming, kOwner};
    EXPECT_TRUE(waitUntil([&] { return memberIds(room) == afterLeaving; }, kPatienceMs))
        << memberNames(room).toStdString();
}

// A public line and a whisper each way between the client and a demo member. The client
// shows what its user says, and what is said to its user, in the private view; what others
// say to everybody in the public one.
TEST_F(DemoClientTest, PublicLinesAndWhispersGoBothWaysWithADemoMember) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    const auto owner = botIn(kOwner, kNightRoom);
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TfrmChatMulti& room = *roomOnShow();
    ASSERT_TRUE(waitUntil([&] { return memberIds(room).contains(kOwner); }, kPatienceMs));

    ASSERT_NO_FATAL_FAILURE(say(room, "大家好，我是小明"));
    EXPECT_TRUE(owner->waitForReport({R"("event":"chat")", R"("pane":"public")",
                                      R"("fromId":10001)", R"("whisper":0)", "大家好，我是小明"}))
        << owner->transcript();
    EXPECT_TRUE(shows(room.privateView(), "大家好，我是小明"));

    ASSERT_TRUE(owner->send("say 1006 欢迎小明，今晚一起听歌"));
    EXPECT_TRUE(shows(room.publicView(), "欢迎小明，今晚一起听歌"));

    ASSERT_NO_FATAL_FAILURE(pickMember(room, kOwner));
    auto* target = room.findChild<QComboBox*>(QStringLiteral("targetbox"));
    ASSERT_TRUE(
        waitUntil([&] { return target->currentText().contains(text("房主老王")); }, kPatienceMs))
        << target->currentText().toStdString();
    QCheckBox* whisper = nullptr;
    for (QCheckBox* box : room.findChildren<QCheckBox*>()) {
        if (box->text() == text("悄悄")) whisper = box;
    }
    ASSERT_NE(whisper, nullptr);
    ASSERT_TRUE(whisper->isEnabled());
    whisper->click();
    ASSERT_NO_FATAL_FAILURE(say(room, "老王，悄悄问一句"));
    EXPECT_TRUE(owner->waitForReport({R"("event":"chat")", R"("pane":"private")",
                                      R"("fromId":10001)", R"("whisper":1)", "老王，悄悄问一句"}))
        << owner->transcript();
    EXPECT_TRUE(shows(room.privateView(), "老王，悄悄问一句"));

    ASSERT_TRUE(owner->send("whisper 1006 10001 悄悄答一句：好的"));
    EXPECT_TRUE(shows(room.privateView(), "悄悄答一句：好的"));

    const QString publicText = pageText(*room.publicView());
    const QString privateText = pageText(*room.privateView());
    for (const char* own : {"大家好，我是小明", "老王，悄悄问一句", "悄悄答一句：好的"}) {
        EXPECT_FALSE(publicText.contains(text(own)))
            << own << " in the public view: " << publicText.toStdString();
    }
    EXPECT_FALSE(privateText.contains(text("欢迎小明，今晚一起听歌"))) << privateText.toStdString();

    // An emoticon code in a line shows as its picture, loaded from the program folder.
    ASSERT_TRUE(owner->send("say 1006 哈哈{KIVDEFLAUGH000000000000000000002}"));
    EXPECT_TRUE(waitUntil(
        [&] {
            return evaluate(*room.publicView(),
                            QStringLiteral(
                                "Array.from(document.querySelectorAll('img[src*=\"KIVDEFLAUGH\"]'))"
                                ".some(picture => picture.complete && picture.naturalWidth > 0)"))
                .toBool();
        },
        kPatienceMs))
        << pageText(*room.publicView()).toStdString();
    saveDocScreenshot(hall(), "room-conversation.png");
}

// Two rooms in tabs: the tab buttons switch between them, and each room's chat stays its own.
TEST_F(DemoClientTest, TwoRoomsInTabsSwitchAndKeepTheirOwnChat) {
    ASSERT_NO_FATAL_FAILURE(logIn(kVipXiaohong));
    const auto owner = botIn(kOwner, kNightRoom);
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNewcomerRoom));
    TfrmChatMulti& newcomerRoom = *roomOnShow();
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TfrmChatMulti& nightRoom = *roomOnShow();

    const auto onShow = [&](std::int32_t roomId) {
        return waitUntil(
            [&] { return panelOnShow() != nullptr && panelOnShow()->roomId() == roomId; },
            kPatienceMs);
    };
    ASSERT_TRUE(clickVisibleButton(text(kNewcomerRoomName)));
    EXPECT_TRUE(onShow(kNewcomerRoom));
    EXPECT_TRUE(hall().windowTitle().contains(QStringLiteral("1005")))
        << hall().windowTitle().toStdString();
    ASSERT_TRUE(clickVisibleButton(text(kNightRoomName)));
    EXPECT_TRUE(onShow(kNightRoom));
    EXPECT_TRUE(hall().windowTitle().contains(QStringLiteral("1006")))
        << hall().windowTitle().toStdString();

    ASSERT_TRUE(waitUntil([&] { return memberIds(nightRoom).contains(kOwner); }, kPatienceMs));
    ASSERT_NO_FATAL_FAILURE(say(nightRoom, "深夜好，老王"));
    EXPECT_TRUE(owner->waitForReport({R"("event":"chat")", R"("fromId":10002)", "深夜好，老王"}))
        << owner->transcript();
    ASSERT_TRUE(owner->send("say 1006 夜深了，小红也还没睡"));
    EXPECT_TRUE(shows(nightRoom.publicView(), "夜深了，小红也还没睡"));
    EXPECT_TRUE(shows(nightRoom.privateView(), "深夜好，老王"));

    const QString otherRoom =
        pageText(*newcomerRoom.publicView()) + pageText(*newcomerRoom.privateView());
    EXPECT_FALSE(otherRoom.contains(text("深夜好，老王"))) << otherRoom.toStdString();
    EXPECT_FALSE(otherRoom.contains(text("夜深了，小红也还没睡"))) << otherRoom.toStdString();
    EXPECT_FALSE(memberIds(newcomerRoom).contains(kOwner))
        << memberNames(newcomerRoom).toStdString();
}

// The room's own close button: the room goes, the other room shows, and after the last one
// the hall page.
TEST_F(DemoClientTest, TheCloseButtonClosesTheRoomOnShow) {
    ASSERT_NO_FATAL_FAILURE(logIn(kVipXiaohong));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNewcomerRoom));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));

    const auto closeRoomOnShow = [&] {
        QAbstractButton* found = nullptr;
        for (auto* button :
             panelOnShow()->findChildren<QAbstractButton*>(QStringLiteral("closeRoomButton"))) {
            if (button->isVisible()) found = button;
        }
        if (found != nullptr) found->click();
        return found != nullptr;
    };
    const auto isOpen = [&](std::int32_t roomId) {
        const std::vector<std::int32_t> open = hall().session().openRooms();
        return std::find(open.begin(), open.end(), roomId) != open.end();
    };

    ASSERT_TRUE(closeRoomOnShow())
        << "the room on show has no visible button named closeRoomButton";
    EXPECT_TRUE(waitUntil(
        [&] {
            return !isOpen(kNightRoom) && panelOnShow() != nullptr &&
                   panelOnShow()->roomId() == kNewcomerRoom;
        },
        kPatienceMs));
    EXPECT_FALSE(clickVisibleButton(text(kNightRoomName))) << "the closed room's tab still shows";

    ASSERT_TRUE(closeRoomOnShow());
    EXPECT_TRUE(
        waitUntil([&] { return !isOpen(kNewcomerRoom) && panelOnShow() == nullptr; }, kPatienceMs));
    EXPECT_TRUE(hall().hallView()->isVisible());
    EXPECT_EQ(hall().windowTitle(), text("房间大厅(10002)"));
}

// Closing the window closes the room on show first; on the hall it asks before quitting.
TEST_F(DemoClientTest, ClosingTheHallWindowAsksBeforeQuitting) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kHallRoom));
    const QString question =
        text("退出程序|您确定退出") + QString::fromStdString(applicationTitle()) + text("吗？");
    {
        ModalAnswerer cancel(QMessageBox::Cancel);
        EXPECT_FALSE(hall().close());
        EXPECT_TRUE(
            waitUntil([&] { return panelOnShow() == nullptr && hall().hallView()->isVisible(); },
                      kPatienceMs));
        EXPECT_EQ(cancel.seen.size(), 0U) << "asked while a room was on show";
        ASSERT_TRUE(waitUntil([&] { return hall().session().openRooms().empty(); }, kPatienceMs));

        EXPECT_FALSE(hall().close());
        ASSERT_EQ(cancel.seen.size(), 1U);
        EXPECT_EQ(cancel.seen.front(), question);
        EXPECT_TRUE(hall().isVisible());
    }
    ModalAnswerer ok(QMessageBox::Ok);
    EXPECT_TRUE(hall().close());
    ASSERT_EQ(ok.seen.size(), 1U);
    EXPECT_EQ(ok.seen.front(), question);
    EXPECT_FALSE(hall().isVisible());
}

// The service restarts under the client: the room says it lost the service, comes back by
// itself in the same tab with what its views showed and the chat target it had, with both
// demo members, and a line said afterwards reaches them.
TEST_F(DemoClientTest, AfterTheServiceRestartsTheRoomComesBackInItsTabWithItsViewsAndTarget) {
    useConnectionSilence(3000);
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    const auto owner = botIn(kOwner, kNightRoom);
    const auto vip = botIn(kVipXiaohong, kNightRoom);
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TChatPnl* panel = panelOnShow();
    TfrmChatMulti& room = *roomOnShow();
    const auto everybodyIn = [&] {
        const std::set<std::int32_t> ids = memberIds(room);
        return ids.contains(kXiaoming) && ids.contains(kOwner) && ids.contains(kVipXiaohong);
    };
    ASSERT_TRUE(waitUntil(everybodyIn, kPatienceMs)) << memberNames(room).toStdString();
    ASSERT_TRUE(owner->send("say 1006 重启之前说的话"));
    ASSERT_TRUE(shows(room.publicView(), "重启之前说的话"));
    ASSERT_NO_FATAL_FAILURE(pickMember(room, kOwner));
    auto* target = room.findChild<QComboBox*>(QStringLiteral("targetbox"));
    ASSERT_TRUE(
        waitUntil([&] { return target->currentText().contains(text("房主老王")); }, kPatienceMs));

    ASSERT_NO_FATAL_FAILURE(restartService());
    EXPECT_TRUE(shows(room.privateView(), "与服务器的连接中断，正在重新连接…"));
    EXPECT_TRUE(shows(room.privateView(), "已重新连接"));
    EXPECT_EQ(panelOnShow(), panel) << "the same room, in its tab";
    EXPECT_TRUE(pageText(*room.publicView()).contains(text("重启之前说的话")));
    EXPECT_TRUE(target->currentText().contains(text("房主老王")))
        << target->currentText().toStdString();
    ASSERT_TRUE(waitUntil(everybodyIn, kPatienceMs)) << memberNames(room).toStdString();

    ASSERT_NO_FATAL_FAILURE(say(room, "我又回来了"));
    for (DemoBot* bot : {owner.get(), vip.get()}) {
        EXPECT_TRUE(bot->waitForReport({R"("event":"chat")", R"("fromId":10001)", "我又回来了"}))
            << bot->transcript();
    }
}

}  // namespace
}  // namespace kiv::e2e
