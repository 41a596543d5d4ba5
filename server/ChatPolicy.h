#pragma once

#include <cstdint>

#include "protocol/MemberRecord.h"
#include "server/Rooms.h"

namespace kiv {

enum class ChatVerdict : std::uint8_t { Relay, BelowPublicMinimum, BelowPrivateMinimum, TooSoon };

// The room's chat rules as the server holds a member to them: the lowest user types allowed
// to chat publicly and privately, and the pause a registered user keeps between lines. Types
// above registered, and managers, are free of all of them. `sinceLastMs` is the time since the
// member's last relayed line, or since he joined.
class ChatPolicy {
public:
    // The client stamps its own clock before the server does, and datagrams arrive late by
    // different amounts; an honest client keeping the pause must not lose a line to that.
    static constexpr std::uint32_t kIntervalSlackMs = 1000;

    static ChatVerdict judge(const MemberRecord& speaker, const Room& room, bool whisper,
                             std::uint32_t sinceLastMs);
};

}  // namespace kiv
