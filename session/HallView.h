#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/HallMessages.h"

namespace kiv {

// A room the hall server let us into, as handed to the room host panel.
struct AcceptedRoom {
    EnterRoomAnswer answer;  // descriptor and own-user record as the room server sees them
    std::uint32_t serverAddress = 0;
    std::uint16_t serverPort = 0;
    std::vector<std::int32_t> openRooms;  // ids, in tab order
};

// The hall window as the hall's logic sees it. Room panels are the window's; the logic names
// them by room id.
class HallView {
public:
    virtual ~HallView() = default;

    virtual void setCaption(const std::string& caption) = 0;
    virtual void showStatus(std::string_view text) = 0;
    virtual void hideStatus() = 0;
    virtual void showMessage(std::string_view caption, std::string_view text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool confirm(std::string_view caption, std::string_view text) = 0;

    // The login was accepted; the answer's texts are cleaned. The window remembers the id,
    // the password choice, the login key, the word filter and the picture prefix.
    virtual void loggedIn(const LoginAnswer& answer) = 0;
    // The login did not come about: refused (`text` is the refusal, the password was wrong
    // or the account may not log in) or no hall server answered. The window gives way to the
    // login dialog, which says `text` and keeps the id; the password only when not refused.
    virtual void loginFailed(std::string_view text, bool refused) = 0;
    virtual void openHallPage(const std::string& address) = 0;

    virtual void openRoom(const AcceptedRoom& room) = 0;
    // Brings the room's panel to the front, hides the others and tells every room which tab
    // is current.
    virtual void showRoom(std::int32_t roomId) = 0;
    virtual void closeRoom(std::int32_t roomId) = 0;
    // Tab captions in order: the names of the open rooms; the rest of the tabs are hidden.
    virtual void setRoomTabs(const std::vector<std::string>& roomNames) = 0;

    virtual void askRoomPassword(std::int32_t roomId) = 0;
    virtual void showUpgradeNotice(std::int32_t roomId) = 0;
    // Forwarded to every open own-profile window.
    virtual void profileAnswered(std::int32_t result) = 0;

    // The hall server fell silent: the hall logs in again by itself, and re-enters the rooms
    // that lost their server too; `reconnected` once the login is back.
    virtual void connectionInterrupted() = 0;
    virtual void reconnected() = 0;
    // An open room that lost its server was let in again: its window keeps its views and
    // joins again with what the answer says.
    virtual void rejoinRoom(const AcceptedRoom& room) = 0;

    // Closes the window without asking (refused login, lost connection, restart order).
    virtual void closeWindow() = 0;
    // Starts the program's own executable again, without arguments.
    virtual void restartProgram() = 0;
};

}  // namespace kiv
