#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "room/MemberRecord.h"

namespace kiv {

// The room server's answers and broadcasts about presence and the account, laid out as the
// room session and the roster read them.
namespace room_message {
inline constexpr std::size_t kSessionKey = 20;    // 20111, 10022: int32
inline constexpr std::size_t kSessionWord = 24;   // int16
inline constexpr std::size_t kLuxuryCount = 26;   // 20111: int32
inline constexpr std::size_t kJoinAnswerBytes = 186;
inline constexpr std::size_t kKeepAliveAnswerBytes = 26;
inline constexpr std::size_t kMemberId = 8;       // 8041, 8016: int32
inline constexpr std::size_t kEnteredRecord = 20;
inline constexpr std::size_t kLeftNickname = 20;  // 8016: SS[30]
inline constexpr std::size_t kLeftBytes = 51;
inline constexpr std::size_t kListCount = 20;     // 20121: int32
inline constexpr std::size_t kListRecords = 24;
inline constexpr std::size_t kBookmarkRoomId = 12;  // 19020: int32
inline constexpr std::size_t kBookmarkResult = 16;  // int32, 0 = done
inline constexpr std::size_t kCoins = 16;           // 81112: int32
inline constexpr std::size_t kScore = 20;           // int32
}  // namespace room_message

// 20111 without luxury gifts.
std::vector<std::uint8_t> buildJoinAnswer(std::int32_t sessionKey, std::int16_t sessionWord);
// 10022.
std::vector<std::uint8_t> buildKeepAliveAnswer(std::int32_t sessionKey, std::int16_t sessionWord);
// 8041.
std::vector<std::uint8_t> buildMemberEntered(const MemberRecord& member);
// 8016.
std::vector<std::uint8_t> buildMemberLeft(std::int32_t userId, std::string_view nickname);
// 20121.
std::vector<std::uint8_t> buildMemberList(std::span<const MemberRecord> members);
// 19020.
std::vector<std::uint8_t> buildBookmarkAnswer(std::int32_t roomId, std::int32_t result);
// 81112; figures beyond the int32 range are held at its ends.
std::vector<std::uint8_t> buildAccountFigures(std::int64_t coins, std::int64_t score);

}  // namespace kiv
