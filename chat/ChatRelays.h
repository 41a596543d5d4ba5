#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/ChatMessages.h"

namespace kiv {

// How the room shows what the server relays and answers about chat: where a relayed line goes
// and what the user reads of refusals, fun phrase answers and dice.

enum class RelayPlace : std::uint8_t { Nowhere, Public, Private };

// Who is watching: the own id, whether the speaker is blocked, the right to see whispers.
struct RelayViewer {
    std::int32_t userId = 0;
    bool speakerBlocked = false;
    bool seesWhispers = false;  // right 17
};

// Where a relayed line goes; Private also marks the room's tab and flashes the window.
RelayPlace placePublicChatRelay(const RelayedChat& line, const RelayViewer& viewer);
RelayPlace placePrivateChatRelay(const RelayedChat& line, const RelayViewer& viewer);

struct ChatRefusal {
    std::string text;
    std::int32_t userIdTo = 0;
    bool removeTarget = false;  // the addressed member has left
};
// Nothing for a reason this client does not know.
std::optional<ChatRefusal> describeChatRefusal(const ChatRefused& refused);

// Nothing when the phrase went out, or for a result this client does not know.
std::optional<std::string> describeFunPhraseResult(std::int32_t result);

struct DiceThrow {
    std::string prefix;  // markup with the thrower's name as text
    std::int32_t first = 0;
    std::int32_t second = 0;
};
DiceThrow describeDiceThrow(const DiceThrown& thrown);

}  // namespace kiv
