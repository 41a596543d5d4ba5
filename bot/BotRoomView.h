#pragma once

#include <cstdint>
#include <functional>

#include "bot/JsonLine.h"
#include "room/RoomView.h"

namespace kiv::bot {

// A room window of the bot: every line of the chat panel becomes a JSON event naming the room;
// markup is reduced to its text.
class BotRoomView final : public RoomView {
public:
    // `closed` runs when the room's logic closes the window.
    BotRoomView(std::int32_t roomId, JsonSink sink, std::function<void()> closed)
        : roomId_(roomId), sink_(std::move(sink)), closed_(std::move(closed)) {}

    void systemLine(ChatPane pane, std::int32_t kind, std::string_view title, std::string_view text,
                    std::string_view linkText) override;
    void rawLine(ChatPane pane, std::string_view markup) override;
    void enterLine(ChatPane pane, std::int32_t userId, std::string_view nickname) override;
    void leaveLine(ChatPane pane, std::int32_t userId, std::string_view nickname) override;
    void chatLine(ChatPane pane, const RelayedChat& line) override;
    void showMemberInfo(const MemberInfo& info) override;
    void setCaption(std::string_view caption) override;
    void setNewsLine(std::string_view text) override;
    void setAccountFigures(std::int32_t coins, std::int32_t score) override;
    void messageBox(std::string_view caption, std::string_view text) override;
    void closeWindow() override;
    // {"event":"interrupted","room":id} and {"event":"reconnected","room":id}.
    void connectionState(bool interrupted) override;
    // A headless member has no tab, no window to flash and no list of chat targets.
    void markRoomTab() override {}
    void flashWindow() override {}
    void removeChatTarget(std::int32_t) override {}
    // Refusals, fun phrases and dice are events of their own.
    void refusalLine(RefusedRequest request, std::int32_t userIdTo, std::int32_t kind,
                     std::string_view title, std::string_view text) override;
    void funPhraseLine(ChatPane pane, const FunPhraseDelivery& phrase, std::string_view text,
                       std::string_view timeText) override;
    void actionWordLine(ChatPane pane, const FunPhraseDelivery& phrase) override;
    void diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) override;

    // A room event: {"event":..., "room":id}.
    JsonLine event(std::string_view name) const;

private:
    JsonLine paneEvent(std::string_view name, ChatPane pane) const;
    // Fun phrases and action words alike: who sent which number to whom.
    void phraseEvent(const FunPhraseDelivery& phrase) const;

    std::int32_t roomId_;
    JsonSink sink_;
    std::function<void()> closed_;
};

}  // namespace kiv::bot
