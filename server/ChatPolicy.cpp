/*
 * Tests one chat line against the exemptions, the type minimum for its kind and then the pause,
 * and returns the first rule it fails.
 */
#include "server/ChatPolicy.h"

#include <cstdint>

namespace kiv {

ChatVerdict ChatPolicy::judge(const MemberRecord& speaker, const Room& room, bool whisper,
                              std::uint32_t sinceLastMs) {
    const std::int16_t type = speaker.userType;
    if (type > MemberRecord::kRegistered || speaker.managerLevel > 0) return ChatVerdict::Relay;
    if (!whisper && type <= room.lowestPublicChatType) return ChatVerdict::BelowPublicMinimum;
    if (whisper && type <= room.lowestPrivateChatType) return ChatVerdict::BelowPrivateMinimum;
    if (type != MemberRecord::kRegistered || room.chatIntervalSeconds <= 0)
        return ChatVerdict::Relay;
    // An interval of 5 s asks for 5000 - 1000 = 4000 ms, and 1 s for none.
    const std::int64_t pauseMs = std::int64_t{room.chatIntervalSeconds} * 1000 - kIntervalSlackMs;
    return std::int64_t{sinceLastMs} < pauseMs ? ChatVerdict::TooSoon : ChatVerdict::Relay;
}

}  // namespace kiv
