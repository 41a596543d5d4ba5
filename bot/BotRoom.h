#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "bot/BotRoomView.h"
#include "bot/JsonLine.h"
#include "chat/ChatRelays.h"
#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "protocol/ChatMessages.h"
#include "room/RoomSession.h"
#include "room/ServerRoomLink.h"
#include "session/HallView.h"

namespace kiv::bot {

// One room the bot entered: its session with the room server, its chat commands, and the
// chat lines that arrive, reported as JSON events.
class BotRoom {
public:
    struct Setup {
        RoomSettings settings;
        Roster::Setup roster;
        // The room asks to be closed; runs on the loop after the current call.
        std::function<void(std::int32_t roomId)> closing;
        // The room lost its server (true) or has it back (false).
        std::function<void(std::int32_t roomId, bool interrupted)> linkState;
    };

    BotRoom(EventLoop& loop, const TEncrypt& cipher, const AcceptedRoom& room,
            AccountFigures& figures, Setup setup, JsonSink sink);
    BotRoom(const BotRoom&) = delete;
    BotRoom& operator=(const BotRoom&) = delete;

    const std::string& name() const { return session_.room().name; }

    void say(std::string_view text);
    // False when the member is not in the room.
    bool whisper(std::int32_t memberId, std::string_view text);
    void phrase(std::int32_t memberId, std::int32_t phraseNo);
    void dice();
    // The members the room's roster holds, as one event.
    void members();
    // The answers come back as the room's memberInfo and systemLine events.
    void memberInfo(std::int32_t memberId);
    void bookmark();
    // The hall let the room in again after it lost its server.
    void rejoin(const AcceptedRoom& room);

private:
    void sendChat(ChatRequestArgs line);

    EventLoop& loop_;
    OwnUserRecord user_;
    JsonSink sink_;
    std::function<void(std::int32_t)> closing_;
    ServerRoomLink link_;
    BotRoomView view_;
    RoomSession session_;  // last: its leave request goes out through the link above
};

}  // namespace kiv::bot
