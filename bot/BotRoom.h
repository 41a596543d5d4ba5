#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bot/BotMedia.h"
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
        // The media servers' key and the hall's login key, read when a stream starts.
        std::string scrambleKey;
        std::function<std::int32_t()> loginKey;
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
    // Mic kinds as the room numbers them; the answers come as systemLine and mic events.
    void mic(std::uint8_t kind);
    void unmic();
    // A manager's operations on another member's mic; the room checks the rights, and its
    // answers come as systemLine and mic events.
    void putOn(std::int32_t memberId);
    void forceOff(std::int32_t memberId);
    void publish(PublishSource source) { media_.publish(std::move(source)); }
    // False when the member holds no public mic.
    bool watch(std::int32_t memberId, std::string audioOut) {
        return media_.watch(memberId, std::move(audioOut));
    }
    bool unwatch(std::int32_t memberId) { return media_.unwatch(memberId); }
    // Asks for a public mic after `delayMs`, and again each time the bot's own mic ends, so
    // that it keeps its place in a room's turns; unmic ends that.
    void takeTurns(std::uint32_t delayMs);
    // The hall let the room in again after it lost its server.
    void rejoin(const AcceptedRoom& room);

private:
    void sendChat(ChatRequestArgs line);
    void askForTurn();
    void turnEnded();

    EventLoop& loop_;
    OwnUserRecord user_;
    JsonSink sink_;
    std::function<void(std::int32_t)> closing_;
    ServerRoomLink link_;
    BotRoomView view_;
    BotMedia media_;  // outlives the session, whose mics stop the sender on their way out
    bool takingTurns_ = false;
    Timer nextTurn_;
    RoomSession session_;  // last: its leave request goes out through the link above
};

}  // namespace kiv::bot
