#pragma once

#include <cstdint>
#include <string_view>

#include "chat/ChatRelays.h"
#include "protocol/MemberInfo.h"

namespace kiv {

// The two chat views of a room.
enum class ChatPane : std::uint8_t { Private, Public };

// A request of ours that the server turned back.
enum class RefusedRequest : std::uint8_t { ChatLine, FunPhrase };

// The room window as the room's logic sees it: the chat panel's lines, the tool bar and the
// window's own life. Faked in tests.
class RoomView {
public:
    virtual ~RoomView() = default;

    virtual void systemLine(ChatPane pane, std::int32_t kind, std::string_view title,
                            std::string_view text, std::string_view linkText) = 0;
    // Markup appended as it is.
    virtual void rawLine(ChatPane pane, std::string_view markup) = 0;
    virtual void enterLine(ChatPane pane, std::int32_t userId, std::string_view nickname) = 0;
    virtual void leaveLine(ChatPane pane, std::int32_t userId, std::string_view nickname) = 0;
    // A member's chat line as the server relayed it, cleaned for showing.
    virtual void chatLine(ChatPane pane, const RelayedChat& line) = 0;
    // The room's tab stays marked until the room is shown again.
    virtual void markRoomTab() = 0;
    // Flashes the program's window unless this room's window has the focus.
    virtual void flashWindow() = 0;
    // A system line in the private view saying why the server refused a request of ours
    // addressed to `userIdTo`.
    virtual void refusalLine(RefusedRequest request, std::int32_t userIdTo, std::int32_t kind,
                             std::string_view title, std::string_view text) = 0;
    // The member leaves the chat panel's list of chat targets.
    virtual void removeChatTarget(std::int32_t userId) = 0;
    // A fun phrase shown as a chat line with `text`, the phrase library's text of its number.
    virtual void funPhraseLine(ChatPane pane, const FunPhraseDelivery& phrase,
                               std::string_view text, std::string_view timeText) = 0;
    // A fun phrase whose number is an action word.
    virtual void actionWordLine(ChatPane pane, const FunPhraseDelivery& phrase) = 0;
    // The dice display of the public view: the markup `prefix`, then the two dice.
    virtual void diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) = 0;

    // Fills the open information window of that member, or opens one.
    virtual void showMemberInfo(const MemberInfo& info) = 0;

    virtual void setCaption(std::string_view caption) = 0;
    // Empty stops the scrolling news line.
    virtual void setNewsLine(std::string_view text) = 0;
    virtual void setAccountFigures(std::int32_t coins, std::int32_t score) = 0;
    // Modal; returns when the user has closed it.
    virtual void messageBox(std::string_view caption, std::string_view text) = 0;
    // The room lost its server (true) or has it back (false); the lines say so already.
    virtual void connectionState(bool interrupted) = 0;
    // The window closes (and the session is destroyed with it).
    virtual void closeWindow() = 0;
};

}  // namespace kiv
