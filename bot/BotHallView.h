#pragma once

#include <functional>

#include "bot/JsonLine.h"
#include "session/HallView.h"

namespace kiv::bot {

// The hall window of the bot: what the hall shows becomes JSON events; rooms opened and
// closed, and the window's own close, go to the bot through the hooks.
class BotHallView final : public HallView {
public:
    struct Hooks {
        std::function<void(const AcceptedRoom&)> roomOpened;
        std::function<void(std::int32_t roomId)> roomClosed;
        std::function<void(std::int32_t roomId)> passwordAsked;
        std::function<void()> closed;
        std::function<void(const AcceptedRoom&)> roomRejoined;
        std::function<void(std::int32_t loginKey)> loggedIn;
    };

    BotHallView(JsonSink sink, Hooks hooks) : sink_(std::move(sink)), hooks_(std::move(hooks)) {}

    void setCaption(const std::string& caption) override;
    void showStatus(std::string_view text) override;
    void hideStatus() override {}
    void showMessage(std::string_view caption, std::string_view text) override;
    // Nobody to ask: the bot always agrees, and says so.
    bool confirm(std::string_view caption, std::string_view text) override;
    void loggedIn(const LoginAnswer& answer) override;
    // Said as a message; a refused bot's hall closes, one without an answer stays to be told.
    void loginFailed(std::string_view text, bool refused) override;
    void openHallPage(const std::string& address) override;
    void openRoom(const AcceptedRoom& room) override;
    void showRoom(std::int32_t) override {}
    void closeRoom(std::int32_t roomId) override;
    void setRoomTabs(const std::vector<std::string>&) override {}
    void askRoomPassword(std::int32_t roomId) override;
    void showUpgradeNotice(std::int32_t roomId) override;
    void profileAnswered(std::int32_t result) override;
    void closeWindow() override;
    // The bot is not restarted from inside; the script that runs it decides.
    void restartProgram() override;
    // {"event":"interrupted"} and {"event":"reconnected"}, without a room: the hall's link.
    void connectionInterrupted() override;
    void reconnected() override;
    void rejoinRoom(const AcceptedRoom& room) override;

private:
    JsonSink sink_;
    Hooks hooks_;
};

}  // namespace kiv::bot
