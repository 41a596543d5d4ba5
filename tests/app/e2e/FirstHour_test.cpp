// What a new user meets in the first hour with the client against the demo service: a wrong
// password, long lines, rooms above his level, a guest's own room, room passwords.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/ChatMulti.h"
#include "app/MemberListModel.h"
#include "app/NewsLine.h"
#include "app/UserListView.h"
#include "app/uChatPnl.h"
#include "app/views/ukivWebView.h"
#include "room/RosterViews.h"
#include "tests/app/GuiSupport.h"
#include "tests/app/e2e/DemoBot.h"
#include "tests/app/e2e/DemoClientTest.h"
#include "tests/app/e2e/Patience.h"

namespace kiv::e2e {
namespace {

constexpr std::int32_t kXiaoming = 10001;
constexpr std::int32_t kOwner = 10003;
constexpr std::int32_t kNightRoom = 1006;
constexpr std::int32_t kGuest = 0;
// Guests may not chat publicly there.
constexpr std::int32_t kNewcomerRoom = 1005;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Pastes `line` into the editor as an input method commits text, and presses "发送".
void say(TfrmChatMulti& room, const QString& line) {
    auto* editor = room.findChild<QTextEdit*>(QStringLiteral("editor"));
    ASSERT_NE(editor, nullptr);
    editor->insertPlainText(line);
    for (QPushButton* button : room.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8("发送")) {
            button->click();
            return;
        }
    }
    FAIL() << "no send button";
}

std::set<std::int32_t> memberIds(const TfrmChatMulti& room) {
    std::set<std::int32_t> ids;
    const TMemberListModel* model = room.memberBox(RosterViews::kMembers)->memberModel();
    for (int row = 0; row < model->rowCount(); ++row)
        ids.insert(model->index(row).data(TMemberListModel::kUserIdRole).toInt());
    return ids;
}

std::string repeated(const std::string& piece, int times) {
    std::string line;
    for (int i = 0; i < times; ++i) line += piece;
    return line;
}

// A line longer than one line may be goes out cut, after a word about the cut, and the
// speaker's own view shows what went out: no more, no less.
TEST_F(DemoClientTest, ALongLineGoesOutCutAndTheSpeakerSeesWhatWentOut) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    const auto owner = botIn(kOwner, kNightRoom);
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TfrmChatMulti& room = *roomOnShow();
    ASSERT_TRUE(waitUntil([&] { return memberIds(room).contains(kOwner); }, kPatienceMs));

    struct Case {
        const char* what;
        std::string typed;
        std::string wentOut;  // what fits 1000 GBK bytes
        std::string lost;
    };
    const Case cases[] = {
        {"1200 letters", repeated("a", 1000) + repeated("b", 200), repeated("a", 1000), "ab"},
        {"5000 Chinese characters", repeated("长", 4990) + "尾巴的字", repeated("长", 500),
         repeated("长", 501)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalAnswerer note(QMessageBox::Ok);
        ASSERT_NO_FATAL_FAILURE(say(room, text(c.typed)));
        EXPECT_TRUE(owner->waitForReport({R"("event":"chat")", R"("fromId":10001)", c.wentOut}))
            << owner->transcript().substr(0, 2000);
        EXPECT_EQ(owner->transcript().find(c.lost), std::string::npos);
        ASSERT_EQ(note.seen.size(), 1U);
        EXPECT_TRUE(note.seen.front().contains(QString::fromUtf8("将自动截断")));
        EXPECT_TRUE(waitUntil(
            [&] { return pageText(*room.privateView()).contains(text(c.wentOut)); }, kPatienceMs));
        EXPECT_FALSE(pageText(*room.privateView()).contains(text(c.lost)));
    }
}

// A guest is in the room like anyone: his own row is in the member list; a public line the
// room does not allow guests is refused and not shown as said.
TEST_F(DemoClientTest, AGuestSeesHimselfAndNoRefusedLineAsSaid) {
    ASSERT_NO_FATAL_FAILURE(logIn(kGuest));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNewcomerRoom));
    TfrmChatMulti& room = *roomOnShow();
    EXPECT_TRUE(waitUntil([&] { return memberIds(room).contains(kGuest); }, kPatienceMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            return room.memberTabs()->tabText(RosterViews::kMembers) ==
                   QString::fromUtf8("用户 /1");
        },
        kPatienceMs))
        << room.memberTabs()->tabText(RosterViews::kMembers).toStdString();

    ASSERT_NO_FATAL_FAILURE(say(room, QString::fromUtf8("游客想说话")));
    EXPECT_TRUE(
        waitUntil([&] { return pageText(*room.privateView()).contains(QString::fromUtf8("游客")); },
                  kPatienceMs));
    const QString own = pageText(*room.privateView());
    EXPECT_FALSE(own.contains(QString::fromUtf8("游客想说话"))) << own.toStdString();
}

// The copied room link opens the service's page of that room, naming the port the room is
// served on.
TEST_F(DemoClientTest, TheCopiedRoomLinkOpensTheServicesPageOfTheRoom) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TfrmChatMulti& room = *roomOnShow();
    auto* copy = room.findChild<QPushButton*>(QStringLiteral("copyRoomButton"));
    ASSERT_NE(copy, nullptr);
    {
        ModalAnswerer ok(QMessageBox::Ok);
        copy->click();
    }
    const QUrl link(QGuiApplication::clipboard()->text());
    const QString port = QString::number(room.session().serverPort());
    EXPECT_EQ(QUrlQuery(link).queryItemValue(QStringLiteral("vpport")), port)
        << link.toString().toStdString();

    QNetworkAccessManager web;
    std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(link)));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, kPatienceMs));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << link.toString().toStdString();
    const QString page = QString::fromUtf8(reply->readAll());
    EXPECT_TRUE(page.contains(QString::fromUtf8("深夜电台"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8("房间端口：") + port)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("--enter-room=1006"))) << page.toStdString();
}

// The room notice button shows the notice the news line scrolls, in full, in the public view.
TEST_F(DemoClientTest, TheRoomNoticeButtonShowsTheNoticeTheNewsLineScrolls) {
    ASSERT_NO_FATAL_FAILURE(logIn(kXiaoming));
    ASSERT_NO_FATAL_FAILURE(enterRoom(kNightRoom));
    TfrmChatMulti& room = *roomOnShow();
    const QString news = room.newsLine()->text();
    ASSERT_FALSE(news.isEmpty());
    QToolButton* notice = nullptr;
    for (QToolButton* button : room.findChildren<QToolButton*>()) {
        if (button->isVisible() && button->toolTip() == QString::fromUtf8("房间公告"))
            notice = button;
    }
    ASSERT_NE(notice, nullptr);
    notice->click();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString shown = pageText(*room.publicView());
            return shown.contains(QString::fromUtf8("☆房间公告☆")) && shown.contains(news);
        },
        kPatienceMs))
        << pageText(*room.publicView()).toStdString();
}

}  // namespace
}  // namespace kiv::e2e
