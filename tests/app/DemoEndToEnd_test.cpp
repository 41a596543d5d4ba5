// The client against a living service: kivserver with its demo data, the login dialog, the
// hall page from the service's web side and a room entered from it.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/ClientRooms.h"
#include "app/Login.h"
#include "app/QtEventLoop.h"
#include "app/kivRoomHall.h"
#include "app/uChatPnl.h"
#include "app/views/TwqjWebBrowser.h"
#include "foundation/kivEncrypt.h"
#include "protocol/OwnUserRecord.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "tests/app/GuiSupport.h"
#include "tests/fakes/DemoService.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr char kDemoMember[] = "10001";
constexpr char kDemoPassword[] = "demo1234";
constexpr std::int32_t kFirstDemoRoom = 1001;

// A program folder for a client of the service.
fs::path programFolderFor(const testing::ServerProcess& server) {
    const fs::path folder = freshFolder("demo_client");
    testing::deployClientFor(folder, KIV_PROGRAM_FOLDER, server);
    return folder;
}

QString pageText(QWebEngineView& view) {
    QString text;
    bool done = false;
    if (auto* browser = qobject_cast<TwqjWebBrowser*>(&view)) browser->flushScripts();
    view.page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                               QWebEngineScript::ApplicationWorld, [&](const QVariant& result) {
                                   text = result.toString();
                                   done = true;
                               });
    waitUntil([&] { return done; });
    return text;
}

TEST(DemoEndToEnd, LogInThroughTheDialogSeeTheDemoRoomsAndEnterOne) {
    guiApplication();
    const auto server =
        testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, freshFolder("demo_server"));
    ASSERT_TRUE(server->ready()) << server->readyLine();

    TkivChatCFG cfg(programFolderFor(*server));
    const TEncrypt cipher(cfg.deploySettings().messageKey);
    QtEventLoop loop;
    OwnUserRecord user;
    TfrmLogin login(loop, cipher, cfg, user);
    login.show();
    login.findChild<QComboBox*>(QStringLiteral("idBox"))
        ->setEditText(QString::fromLatin1(kDemoMember));
    login.findChild<QLineEdit*>(QStringLiteral("passwordBox"))
        ->setText(QString::fromLatin1(kDemoPassword));
    for (QPushButton* button : login.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8("登录")) button->click();
    }
    ASSERT_EQ(login.result(), QDialog::Accepted);

    UdpHallLink link(loop, cipher);
    link.open();
    TfrmRoomHall hall(loop, link, cfg, user, hallSettingsOf(cfg));
    const ClientRooms rooms(loop, cipher, cfg);
    hall.setRoomHost(rooms.host());
    hall.show();

    // The hall page comes from the service and lists its demo rooms.
    ASSERT_TRUE(waitUntil([&] {
        return pageText(*hall.hallView()).contains(QString::fromUtf8("欢乐大厅"));
    })) << hall.hallView()->url().toString().toStdString();
    EXPECT_TRUE(hall.hallView()->url().toString().contains(QStringLiteral("UserID=10001")));

    // A click on the room's link enters it. The hall takes room clicks only a while after
    // login, so the click is repeated until the room's panel shows.
    auto* stack = hall.findChild<QStackedWidget*>();
    const auto roomShown = [&] {
        auto* panel = qobject_cast<TChatPnl*>(stack->currentWidget());
        return panel != nullptr && panel->roomId() == kFirstDemoRoom;
    };
    for (int attempt = 0; attempt < 20 && !roomShown(); ++attempt) {
        hall.hallView()->page()->runJavaScript(
            QStringLiteral("document.querySelector('a[href^=\"kivroomid:%1\"]').click();")
                .arg(kFirstDemoRoom),
            QWebEngineScript::ApplicationWorld);
        waitUntil(roomShown);
    }
    EXPECT_TRUE(roomShown());
    saveScreenshot(hall, "demo-room-entered.png");
}

}  // namespace
}  // namespace kiv
