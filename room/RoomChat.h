#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "chat/ChatActions.h"
#include "chat/ChatRules.h"
#include "foundation/Timer.h"
#include "protocol/OwnUserRecord.h"
#include "protocol/RoomDescriptor.h"
#include "room/RoomLink.h"
#include "room/RoomView.h"
#include "session/EventOverTime.h"
#include "transport/MessageEnvelope.h"

namespace kiv {

struct AccountFigures;

// What the room's chat takes from its surroundings; an unset function gives an empty text.
struct RoomChatServices {
    // The local time in the long time format.
    std::function<std::string()> timeText;
    // The phrase library's text of a fun phrase number.
    std::function<std::string(std::int32_t phraseNo)> phraseText;
};

// The room's chat: the chat panel's lines, fun phrases and dice go out after the room's rules,
// and the server's refusals, fun phrases and dice come back to the window.
class RoomChat {
public:
    // `identity` and `figures` are read at every use: the session keys and the coins change.
    RoomChat(EventLoop& loop, RoomLink& link, RoomView& view, TEventOverTime& tracker,
             const SessionIdentity& identity, const AccountFigures& figures);

    void setServices(RoomChatServices services) { services_ = std::move(services); }
    // When the room opens; the rules' clocks start now. Nothing goes out before.
    void start(const OwnUserRecord& user, const RoomDescriptor& room);

    // What the join answer tells a registered member about the chat interval, if anything.
    std::optional<std::string> delayNotice() const;

    // A chat line's record, made when it goes out: a held line carries the keys of the
    // session it is finally sent in.
    using RecordMaker = std::function<std::vector<std::uint8_t>(const SessionIdentity&)>;
    enum class LineFate : std::uint8_t { Sent, Held, Refused };
    // Lines typed while the link is interrupted wait, this many at most, in order.
    static constexpr std::size_t kMaxHeldLines = 5;

    // While holding, lines wait instead of going out, and the private view says so. Holding
    // off sends what waits, in order, each after the pause the server keeps between lines.
    void setHolding(bool holding);
    bool holding() const { return holding_; }
    std::size_t heldLines() const { return held_.size(); }
    // Sends the line now, or holds it; a full hold refuses it with a line.
    LineFate sendLine(RecordMaker make);

    // What the chat panel leaves to the room window (ChatActions) that goes to the server.
    // What went out, or nothing after the rules' refusal, which the private view shows.
    std::optional<std::string> sendChat(const SendChatArgs& line);
    void sendFunPhrase(std::int32_t userIdTo, std::int32_t phraseNo);
    void throwDice();
    // The answer for the panel's flag.
    bool allowPricedEmotion(std::int32_t totalPrice, bool panelFlag) const;

    // Handlers of the server's messages.
    void chatRefused(std::span<const std::uint8_t> record);
    void funPhraseAnswer(std::span<const std::uint8_t> record);
    void funPhraseDelivered(std::span<const std::uint8_t> record);
    void diceThrown(std::span<const std::uint8_t> record);

private:
    std::string timeText() const;
    void sendNextHeld();
    bool refusedWhileHolding();

    RoomLink& link_;
    RoomView& view_;
    TEventOverTime& tracker_;
    EventLoop& loop_;
    const SessionIdentity& identity_;
    const AccountFigures& figures_;
    RoomChatServices services_;
    std::string nickname_;
    std::optional<ChatRules> rules_;  // set when the room opens
    bool holding_ = false;
    std::deque<RecordMaker> held_;
    std::size_t heldSent_ = 0;  // of the lines the current flush sends
    Timer flushTimer_;
};

}  // namespace kiv
