#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

// What the server tells members of a room on its own account: a forced exit, an operator's
// announcement and the restart notice, laid out as the room session reads them.
namespace room_notice {
inline constexpr std::size_t kExitResult = 16;      // 19004: int32
inline constexpr std::size_t kExitReason = 20;      // byte
inline constexpr std::size_t kExitRequestKey = 21;  // int32, the kick request answered
inline constexpr std::size_t kForcedExitBytes = 25;
inline constexpr std::uint8_t kExitLoggedInElsewhere = 10;
inline constexpr std::size_t kAnnouncementLength = 217;  // 8001: int32
inline constexpr std::size_t kAnnouncementText = 221;
// Room to spare within one message; an operator's announcement is a few lines.
inline constexpr std::size_t kAnnouncementMaxBytes = 4096;  // GBK
inline constexpr std::size_t kRestartReason = 16;           // 8005: SS[255]
inline constexpr std::size_t kRestartReasonMax = 255;       // GBK
}  // namespace room_notice

// 19004 that answers no kick request.
std::vector<std::uint8_t> buildForcedExit(std::uint8_t reason);
// 8001; the text is cut to kAnnouncementMaxBytes in GBK.
std::vector<std::uint8_t> buildSystemAnnouncement(std::string_view text);
// 8005; the reason is cut to kRestartReasonMax bytes in GBK.
std::vector<std::uint8_t> buildRestartNotice(std::string_view reason);

}  // namespace kiv
