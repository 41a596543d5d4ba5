#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Tick.h"

namespace kiv {

class EventLoop;

// The room's chat settings, from its descriptor.
struct ChatRoomRules {
    std::int16_t publicMinType = 0;
    std::int16_t privateMinType = 0;
    std::int32_t intervalSeconds = 0;  // registered users; zero or less never refuses
    std::int16_t roomKind = 0;
};

// Who the own user is in the room.
struct ChatIdentity {
    std::int32_t userType = 1;  // 1 guest, 2 registered, higher: member types
    std::int32_t managerLevel = 0;
};

// The local checks before a chat line, a fun phrase or a dice throw goes out. Each check
// answers the refusal or wait text, or nothing when the action may go ahead, in which case
// its clock is stamped. The clocks start when the room opens.
class ChatRules {
public:
    static constexpr std::uint32_t kFunPhraseIntervalMs = 2000;
    static constexpr std::uint32_t kDiceIntervalMs = 5000;
    // The room kind whose priced emoticons are not checked against the coins.
    static constexpr std::int16_t kFreeEmotionRoomKind = 8;

    ChatRules(const EventLoop& loop, ChatRoomRules rules, ChatIdentity identity);

    std::optional<std::string> checkChat(bool whisper);
    std::optional<std::string> checkFunPhrase();
    std::optional<std::string> checkDice();

    // OnValidatePrice: the flag the panel set, or whether the coins pay for the line.
    bool allowPricedEmotion(std::int64_t coins, std::int32_t totalPrice, bool panelFlag) const;
    // The pause the server keeps between two lines of the own user, 0 when none.
    std::uint32_t chatPauseMs() const;
    // The notice of the join answer telling a registered user how long to wait.
    std::optional<std::string> delayNotice() const;

private:
    bool rulesApply() const;
    std::optional<std::string> minTypeRefusal(bool whisper) const;
    // The wait text while fewer than intervalMs have passed since `last`.
    std::optional<std::string> waitText(Tick& last, std::uint32_t intervalMs,
                                        std::string_view before);

    const EventLoop& loop_;
    ChatRoomRules rules_;
    ChatIdentity identity_;
    Tick lastChat_;
    Tick lastFunPhrase_;
    Tick lastDice_;
};

}  // namespace kiv
