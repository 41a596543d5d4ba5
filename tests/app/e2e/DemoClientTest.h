#pragma once

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/OwnUserRecord.h"

class QWebEngineView;
class QWidget;

namespace kiv {

class ClientRooms;
class TChatPnl;
class TEncrypt;
class TfrmChatMulti;
class TfrmRoomHall;
class QtEventLoop;
class TkivChatCFG;
class TSetSkin;
class UdpHallLink;

namespace testing {
class ServerProcess;
}

namespace e2e {

class DemoBot;

// The client as a user runs it against kivserver with its demo data: every test starts a
// service of its own, logs in through the login dialog and works the windows. A failing test
// leaves pictures of the client's windows behind, and its failure messages say where.
class DemoClientTest : public ::testing::Test {
protected:
    DemoClientTest();
    ~DemoClientTest() override;

    void TearDown() override;

    // Starts the service, logs `memberId` in with the demo password and shows the hall with
    // the service's hall page.
    void logIn(std::int32_t memberId);
    // The same, and then the demo members `botIds`, played by kivbot, log in together and
    // enter `roomId`: their logins' waits overlap.
    void logInBeside(std::int32_t memberId, std::initializer_list<std::int32_t> botIds,
                     std::int32_t roomId, std::vector<std::unique_ptr<DemoBot>>& bots);

    // Before logIn: the client and the bots count the service lost after this much silence
    // (Config.ini [Connection] SilenceMs) instead of the default.
    void useConnectionSilence(int ms) { silenceMs_ = ms; }
    // Before logIn: the client's Config.ini [Audio] devices ("null", "file:PATH", ...).
    void useAudioDevices(std::string input, std::string output) {
        audioInput_ = std::move(input);
        audioOutput_ = std::move(output);
    }
    // The client's program folder, once logged in.
    std::filesystem::path clientFolder() const;
    // Stops the service and starts it again on the same ports with the same home, as an
    // operator's restart does; what it kept in memory is gone.
    void restartService();

    // A demo member in `roomId`, played by kivbot.
    std::unique_ptr<DemoBot> botIn(std::int32_t memberId, std::int32_t roomId);

    // Clicks the room's link on the hall page until the room is on show.
    void enterRoom(std::int32_t roomId);

    TfrmRoomHall& hall() { return *hall_; }
    const std::string& applicationTitle() const;
    // The room on show, or null while the hall page shows.
    TChatPnl* panelOnShow() const;
    TfrmChatMulti* roomOnShow() const;

    // Clicks the visible button whose caption is `text`; false when there is none.
    bool clickVisibleButton(const QString& text);

    // Writes the window into docs/screenshots when KIV_DOC_SCREENSHOTS is set.
    static void saveDocScreenshot(QWidget& window, const char* fileName);

private:
    void startService();
    void logInClient(std::int32_t memberId);
    void saveFailureShots() const;

    std::string failureShots_;  // a path with "*" where the window's number goes
    ::testing::ScopedTrace trace_;
    std::unique_ptr<testing::ServerProcess> server_;
    std::filesystem::path serverHome_;
    std::filesystem::path botHome_;
    int silenceMs_ = 0;                      // 0: the programs' default
    std::optional<std::string> audioInput_;  // unset: the deployment's devices
    std::string audioOutput_;
    std::unique_ptr<TkivChatCFG> cfg_;
    std::unique_ptr<TEncrypt> cipher_;
    std::unique_ptr<QtEventLoop> loop_;
    OwnUserRecord user_;
    std::unique_ptr<UdpHallLink> link_;
    std::unique_ptr<TSetSkin> skin_;
    std::unique_ptr<ClientRooms> rooms_;
    std::unique_ptr<TfrmRoomHall> hall_;
};

// The value of a script run on the web view's document.
QVariant evaluate(QWebEngineView& view, const QString& script);

// The text a web view shows, read from its document.
QString pageText(QWebEngineView& view);

}  // namespace e2e
}  // namespace kiv
