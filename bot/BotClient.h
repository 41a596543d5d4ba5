#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bot/BotCommand.h"
#include "bot/BotHallView.h"
#include "bot/BotRoom.h"
#include "bot/JsonLine.h"
#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "session/HallSession.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"

namespace kiv::bot {

// The bot's client: one hall session once logged in, and a room per entered room. Runs the
// commands on the loop's thread.
class BotClient {
public:
    BotClient(EventLoop& loop, const TkivChatCFG& config, HallSettings hall, JsonSink sink,
              std::function<void()> quit);
    // Rooms first, so that their leave requests go out before the logout.
    ~BotClient();
    BotClient(const BotClient&) = delete;
    BotClient& operator=(const BotClient&) = delete;

    void handle(const std::string& line);

private:
    void run(const BotCommand& command);
    void login(const BotCommand& command);
    void startHall(std::int32_t userId, std::string passwordDigest);
    void enter(const BotCommand& command);
    void listRooms();
    void quit();
    void endHall();
    void roomOpened(const AcceptedRoom& room);
    void passwordAsked(std::int32_t roomId);
    BotRoom* room(std::int32_t roomId);
    void error(std::string_view message);

    EventLoop& loop_;
    const TkivChatCFG& config_;
    HallSettings hallSettings_;
    JsonSink sink_;
    std::function<void()> quit_;
    TEncrypt cipher_;
    AccountFigures figures_;
    OwnUserRecord user_;
    bool stopped_ = false;
    std::int32_t loginKey_ = 0;  // the media servers know the login by it

    std::unique_ptr<UdpHallLink> hallLink_;
    std::unique_ptr<BotHallView> hallView_;
    std::unique_ptr<HallSession> hall_;
    std::map<std::int32_t, std::unique_ptr<BotRoom>> rooms_;
    std::map<std::int32_t, std::string> roomPasswords_;  // given with enter, sent when asked
};

}  // namespace kiv::bot
