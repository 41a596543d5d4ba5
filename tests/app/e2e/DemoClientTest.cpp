/*
 * Builds the whole client in one process against a demo service in another, for tests that log in,
 * enter rooms and press buttons as a user would. logIn() starts the service and then the client,
 * whose parts are made in order of need, from the configuration up to the hall window. Bots share
 * the service but have a program folder of their own. The web pages are read and clicked through
 * scripts, and every wait keeps the Qt event loop running. When a test fails, the visible windows
 * are saved as pictures before they are torn down.
 */
#include "tests/app/e2e/DemoClientTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/ClientRooms.h"
#include "app/Login.h"
#include "app/QtEventLoop.h"
#include "app/kivRoomHall.h"
#include "app/uChatPnl.h"
#include "app/views/TwqjWebBrowser.h"
#include "audio/AudioDevices.h"
#include "foundation/IniFile.h"
#include "foundation/kivEncrypt.h"
#include "session/SetSkin.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "tests/app/GuiSupport.h"
#include "tests/app/e2e/DemoBot.h"
#include "tests/app/e2e/Patience.h"
#include "tests/fakes/DemoService.h"

namespace kiv::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kDemoPassword[] = "demo1234";
constexpr char kLoginButton[] = "登录";
// Once this name stands in the hall's page, the client is taken as ready.
constexpr char kFirstRoomName[] = "欢乐大厅";

// Where a failing test leaves its pictures: KIV_SCREENSHOT_DIR, or the test program's build
// folder.
std::string failureShotsFor(const ::testing::TestInfo& test) {
    const char* chosen = std::getenv("KIV_SCREENSHOT_DIR");
    // A variable that is set but empty counts as not set.
    const fs::path folder =
        chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(KIV_E2E_SHOT_DIR);
    // The star stays in the name until saveFailureShots() puts a number in its place:
    // Suite.Test-*.png becomes Suite.Test-1.png for the first window.
    return (folder / (std::string(test.test_suite_name()) + "." + test.name() + "-*.png")).string();
}

// A program folder for a client of the service; `silenceMs` other than 0 is written as the
// silence that counts the service lost.
fs::path deploymentFor(const char* name, const testing::ServerProcess& server, int silenceMs) {
    const fs::path folder = freshFolder(name);
    testing::deployClientFor(folder, KIV_PROGRAM_FOLDER, server);
    if (silenceMs != 0) {
        // Opened for appending, so the settings already deployed are kept and the section is added
        // after them.
        std::ofstream(folder / "Config.ini", std::ios::app)
            << "\n[Connection]\nSilenceMs=" << silenceMs << "\n";
    }
    return folder;
}

}  // namespace

QVariant evaluate(QWebEngineView& view, const QString& script) {
    QVariant value;
    bool done = false;
    // Scripts the browser still holds back are run first, so the answer reflects them.
    if (auto* browser = qobject_cast<TwqjWebBrowser*>(&view)) browser->flushScripts();
    // The application world sees the same document as the page but keeps its variables apart from
    // the page's own scripts.
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [&](const QVariant& result) {
                                   value = result;
                                   done = true;
                               });
    // The result comes through the event loop. With no answer in time the value stays invalid,
    // which pageText() turns into an empty text.
    waitUntil([&] { return done; }, kPatienceMs);
    return value;
}

QString pageText(QWebEngineView& view) {
    return evaluate(view, QStringLiteral("document.body ? document.body.innerText : ''"))
        .toString();
}

DemoClientTest::DemoClientTest()
    : failureShots_(failureShotsFor(*::testing::UnitTest::GetInstance()->current_test_info())),
      trace_(__FILE__, __LINE__, "pictures of the client's windows at the end: " + failureShots_) {
    guiApplication();
}

DemoClientTest::~DemoClientTest() = default;

void DemoClientTest::TearDown() {
    // TearDown() runs before the fixture is destroyed, so the windows still exist to be pictured.
    if (HasFailure()) saveFailureShots();
}

void DemoClientTest::saveFailureShots() const {
    const fs::path pattern(failureShots_);
    fs::create_directories(pattern.parent_path());
    int number = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        std::string file = pattern.filename().string();
        // The number goes up only for windows that are visible, so the files are numbered without
        // gaps.
        file.replace(file.find('*'), 1, std::to_string(++number));
        window->grab().save(QString::fromStdString((pattern.parent_path() / file).string()));
    }
}

void DemoClientTest::logIn(std::int32_t memberId) {
    // A failed ASSERT in a helper only leaves that helper. The wrapper passes the failure on, so
    // the client is not started against a service that is not there.
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_NO_FATAL_FAILURE(logInClient(memberId));
}

void DemoClientTest::logInBeside(std::int32_t memberId, std::initializer_list<std::int32_t> botIds,
                                 std::int32_t roomId, std::vector<std::unique_ptr<DemoBot>>& bots) {
    ASSERT_NO_FATAL_FAILURE(startService());
    // The service answers few first calls from an address it has not yet seen in a session:
    // the bots call once the client's session has shown it, and then all at once.
    ASSERT_NO_FATAL_FAILURE(logInClient(memberId));
    // This loop only sends the logins, and the next one collects the answers, so the bots wait
    // together and not one after another.
    for (const std::int32_t botId : botIds) {
        bots.push_back(std::make_unique<DemoBot>(botHome_, server_->hallPort()));
        ASSERT_TRUE(bots.back()->startLogIn(botId)) << "kivbot did not start";
    }
    for (std::size_t i = 0; i < bots.size(); ++i) {
        // The bot at place i belongs to the number at place i, so `bots` must be empty when it is
        // passed in. The list has no index operator of its own, hence std::data.
        ASSERT_TRUE(bots[i]->finishLogInAndEnter(std::data(botIds)[i], roomId))
            << bots[i]->transcript();
    }
}

void DemoClientTest::startService() {
    serverHome_ = freshFolder("e2e_server");
    server_ = testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER, serverHome_);
    ASSERT_TRUE(server_->ready()) << server_->readyLine();
    // Comes after the ready check because the deployment is written for the running service.
    botHome_ = deploymentFor("e2e_bots", *server_, silenceMs_);
}

void DemoClientTest::logInClient(std::int32_t memberId) {
    const fs::path clientFolder = deploymentFor("e2e_client", *server_, silenceMs_);
    // The devices must be written before the configuration object is made from the folder below.
    if (audioInput_) {
        IniFile config = IniFile::load(clientFolder / "Config.ini");
        AudioDeviceSettings{*audioInput_, audioOutput_}.write(config);
        config.save();
    }
    cfg_ = std::make_unique<TkivChatCFG>(clientFolder);
    cipher_ = std::make_unique<TEncrypt>(cfg_->deploySettings().messageKey);
    loop_ = std::make_unique<QtEventLoop>();
    // The dialog lives only in this function. What it learns about the member stays in user_,
    // which the hall is given afterwards.
    TfrmLogin login(*loop_, *cipher_, *cfg_, user_);
    login.show();
    login.findChild<QComboBox*>(QStringLiteral("idBox"))->setEditText(QString::number(memberId));
    login.findChild<QLineEdit*>(QStringLiteral("passwordBox"))
        ->setText(QString::fromLatin1(kDemoPassword));
    for (QPushButton* button : login.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8(kLoginButton)) button->click();
    }
    // The login completes through the event loop, and the hall is built only once it is accepted.
    ASSERT_TRUE(waitUntil([&] { return login.result() == QDialog::Accepted; }, kPatienceMs));

    link_ = std::make_unique<UdpHallLink>(*loop_, *cipher_);
    link_->open();
    skin_ = std::make_unique<TSetSkin>(cfg_->programFolder());
    rooms_ = std::make_unique<ClientRooms>(*loop_, *cipher_, *cfg_, skin_.get());
    hall_ = std::make_unique<TfrmRoomHall>(*loop_, *link_, *cfg_, user_, hallSettingsOf(*cfg_));
    // The host has to be in place before a room is entered, since the hall opens its rooms through
    // it.
    hall_->setRoomHost(rooms_->host());
    hall_->show();
    ASSERT_TRUE(waitUntil(
        [&] { return pageText(*hall_->hallView()).contains(QString::fromUtf8(kFirstRoomName)); },
        kPatienceMs))
        << hall_->hallView()->url().toString().toStdString();
}

void DemoClientTest::restartService() {
    // Taken before the stop, because the arguments come from the object that is replaced two lines
    // down. The same home folder is used again.
    const std::vector<std::string> args = server_->demoRestartArguments(serverHome_.string());
    ASSERT_EQ(server_->stop(), 0);
    server_ = std::make_unique<testing::ServerProcess>(KIVSERVER_PATH, args);
    ASSERT_TRUE(server_->ready()) << server_->readyLine();
}

std::unique_ptr<DemoBot> DemoClientTest::botIn(std::int32_t memberId, std::int32_t roomId) {
    auto bot = std::make_unique<DemoBot>(botHome_, server_->hallPort());
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A bot that
    // failed to enter is returned all the same.
    EXPECT_TRUE(bot->logInAndEnter(memberId, roomId)) << bot->transcript();
    return bot;
}

// The hall takes room clicks only a while after login and refuses clicks that come too
// quickly after an accepted one ("登录房间太快"): the click is repeated, and what the hall says
// meanwhile is answered, until the room shows.
void DemoClientTest::enterRoom(std::int32_t roomId) {
    // Answers message boxes with OK for as long as this function runs. An open box would otherwise
    // hold up the clicks.
    const ModalAnswerer tooFast(QMessageBox::Ok);
    const auto shown = [&] {
        const TChatPnl* panel = panelOnShow();
        return panel != nullptr && panel->roomId() == roomId;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!shown() && std::chrono::steady_clock::now() < deadline) {
        // If the link is not in the page yet, the script fails inside the page only, and the next
        // round tries again.
        hall_->hallView()->page()->runJavaScript(
            QStringLiteral("document.querySelector('a[href^=\"kivroomid:%1\"]').click();")
                .arg(roomId),
            QWebEngineScript::ApplicationWorld);
        // Gives each click up to 1.5 seconds to take effect, and ends early as soon as the room
        // shows.
        waitUntil(shown, 1500);
    }
    ASSERT_TRUE(shown()) << "room " << roomId << " did not show";
}

fs::path DemoClientTest::clientFolder() const {
    return cfg_->programFolder();
}

const std::string& DemoClientTest::applicationTitle() const {
    return cfg_->applicationTitle();
}

TChatPnl* DemoClientTest::panelOnShow() const {
    // The hall may hold panels of several rooms, and visibility picks out the current one. Null
    // means that no room shows.
    for (TChatPnl* panel : hall_->findChildren<TChatPnl*>()) {
        if (panel->isVisible()) return panel;
    }
    return nullptr;
}

TfrmChatMulti* DemoClientTest::roomOnShow() const {
    TChatPnl* panel = panelOnShow();
    return panel == nullptr ? nullptr : panel->roomWindow();
}

bool DemoClientTest::clickVisibleButton(const QString& text) {
    for (QPushButton* button : hall_->findChildren<QPushButton*>()) {
        // Captions may be padded with blanks, so `text` is given without them. Only the first
        // match is clicked, and false tells the caller there was none.
        if (button->isVisible() && button->text().trimmed() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

void DemoClientTest::saveDocScreenshot(QWidget& window, const char* fileName) {
    // The qualifier is needed: inside the class, the plain name would find this method and not the
    // function of the namespace.
    kiv::saveDocScreenshot(window, fileName);
}

}  // namespace kiv::e2e
