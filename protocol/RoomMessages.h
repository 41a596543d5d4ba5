#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Ids.h"
#include "protocol/MemberInfo.h"
#include "protocol/MemberRecord.h"
#include "protocol/MessageHeaders.h"

namespace kiv {

// Layouts of the room messages about presence, the session, the account and the server's own
// notices, in both directions: the client builds the requests and reads the answers and
// broadcasts, the room server the other way round. Offsets count from the start of the
// plaintext record; readers never read past what was received (a missing field reads as zero
// or empty, a counted list stops at its last whole entry).

using RoomRecord = std::vector<std::uint8_t>;

// The room's keep-alive 10021 / 10022 is the hall's (HallMessages.h), with the room's id.

// ---- Requests with the room header only: leave 20015, bookmark 19019 ----

namespace leave_request {
inline constexpr std::size_t kBytes = 26;
}
namespace bookmark_request {
inline constexpr std::size_t kBytes = 26;
}

RoomRecord buildLeaveRequest(const SessionIdentity& identity);
RoomRecord buildBookmarkRequest(const SessionIdentity& identity);

// ---- Join 20013 / 20111 ----

namespace join_request {
inline constexpr std::size_t kClientId = 26;        // int32
inline constexpr std::size_t kAdapterAddress = 30;  // SS[12], 12 hexadecimal digits
inline constexpr std::size_t kAdapterMax = 12;
inline constexpr std::size_t kBytes = 76;
}  // namespace join_request

// The session's keys sit where the keep-alive answer has them.
namespace join_answer {
inline constexpr std::size_t kSessionKey = 20;   // int32
inline constexpr std::size_t kSessionWord = 24;  // int16
inline constexpr std::size_t kLuxuryCount = 26;  // int32
inline constexpr std::size_t kBytes = 186;
}  // namespace join_answer

struct JoinRequest {
    std::int32_t clientId = 0;
    std::string adapterAddress;
};

struct JoinAnswer {
    SessionKey sessionKey{};
    std::int16_t sessionWord = 0;
};

RoomRecord buildJoinRequest(const SessionIdentity& identity, const JoinRequest& join);
JoinRequest readJoinRequest(std::span<const std::uint8_t> record);
// Without luxury gifts.
RoomRecord buildJoinAnswer(const JoinAnswer& answer);
JoinAnswer readJoinAnswer(std::span<const std::uint8_t> record);

// ---- Members: entered 8041 / 20016, left 8016 / 20017, lists 20121 / 20123 ----

namespace member_entered {
inline constexpr std::size_t kUserId = 8;   // int32
inline constexpr std::size_t kRecord = 20;  // the member record
}  // namespace member_entered

namespace member_entered_notice {
inline constexpr std::size_t kRecord = 20;   // the member record
inline constexpr std::size_t kUserId = 142;  // int32
}  // namespace member_entered_notice

namespace member_left {
inline constexpr std::size_t kUserId = 8;     // int32
inline constexpr std::size_t kNickname = 20;  // SS[30]
inline constexpr std::size_t kBytes = 51;
}  // namespace member_left

namespace member_left_notice {
inline constexpr std::size_t kUserId = 16;    // int32
inline constexpr std::size_t kNickname = 22;  // SS[30]
}  // namespace member_left_notice

namespace member_list {
inline constexpr std::size_t kCount = 20;    // int32
inline constexpr std::size_t kRecords = 24;  // the member records, one after the other
}  // namespace member_list

struct MemberEntered {
    UserId userId{};
    MemberRecord member;  // nickname cleaned for display
};

struct MemberLeft {
    UserId userId{};
    std::string nickname;  // cleaned for display
};

RoomRecord buildMemberEntered(const MemberRecord& member);
MemberEntered readMemberEntered(std::span<const std::uint8_t> record);
MemberEntered readMemberEnteredNotice(std::span<const std::uint8_t> record);
RoomRecord buildMemberLeft(UserId userId, std::string_view nickname);
MemberLeft readMemberLeft(std::span<const std::uint8_t> record);
MemberLeft readMemberLeftNotice(std::span<const std::uint8_t> record);
RoomRecord buildMemberList(std::span<const MemberRecord> members);
// 20121 and 20123: the records as far as whole ones arrived, nicknames cleaned for display.
std::vector<MemberRecord> readMemberList(std::span<const std::uint8_t> record);

// ---- Member information 19001 / 19002 ----

namespace member_info_request {
inline constexpr std::size_t kUserId = 26;  // int32, the member asked about
inline constexpr std::size_t kBytes = 30;
}  // namespace member_info_request

namespace member_info_answer {
inline constexpr std::size_t kInfo = 20;  // the information record
}

RoomRecord buildMemberInfoRequest(const SessionIdentity& identity, UserId userId);
UserId readMemberInfoRequest(std::span<const std::uint8_t> record);
RoomRecord buildMemberInfoAnswer(const MemberInfo& info);
MemberInfo readMemberInfoAnswer(std::span<const std::uint8_t> record);

// ---- Bookmark answer 19020 ----

namespace bookmark_answer {
inline constexpr std::size_t kRoomId = 12;  // int32
inline constexpr std::size_t kResult = 16;  // int32, 0 = done
inline constexpr std::size_t kBytes = 20;
}  // namespace bookmark_answer

struct BookmarkAnswer {
    RoomId roomId{};
    bool stored = false;
};

RoomRecord buildBookmarkAnswer(const BookmarkAnswer& answer);
BookmarkAnswer readBookmarkAnswer(std::span<const std::uint8_t> record);

// ---- Account: query 81111 / 81112, coins 10140 and 81020, score 20221 ----

namespace account_query {
inline constexpr std::size_t kUserId = 8;   // int32
inline constexpr std::size_t kRoomId = 12;  // int32
inline constexpr std::size_t kBytes = 16;
}  // namespace account_query

namespace account_figures {
inline constexpr std::size_t kCoins = 16;  // int32
inline constexpr std::size_t kScore = 20;  // int32
inline constexpr std::size_t kBytes = 24;
}  // namespace account_figures

namespace coin_balance {
inline constexpr std::size_t kCoins = 20;  // int32
}

namespace coin_balance_change {
inline constexpr std::size_t kUserId = 8;   // int32
inline constexpr std::size_t kResult = 16;  // int32, 0 = changed
inline constexpr std::size_t kCoins = 20;   // int32
inline constexpr std::int32_t kCoinsTooLow = 7;
}  // namespace coin_balance_change

namespace score_increment {
inline constexpr std::size_t kUserId = 8;  // int32
inline constexpr std::size_t kAdded = 26;  // int32
}  // namespace score_increment

struct AccountFiguresMessage {
    std::int32_t coins = 0;
    std::int32_t score = 0;
};

struct CoinBalanceChange {
    UserId userId{};
    std::int32_t result = 0;
    std::int32_t coins = 0;
};

struct ScoreIncrement {
    UserId userId{};
    std::int32_t added = 0;
};

RoomRecord buildAccountQuery(const SessionIdentity& identity);
// Figures beyond the int32 range are held at its ends.
RoomRecord buildAccountFigures(std::int64_t coins, std::int64_t score);
AccountFiguresMessage readAccountFigures(std::span<const std::uint8_t> record);
std::int32_t readCoinBalance(std::span<const std::uint8_t> record);
CoinBalanceChange readCoinBalanceChange(std::span<const std::uint8_t> record);
ScoreIncrement readScoreIncrement(std::span<const std::uint8_t> record);

// ---- The server's own notices: forced exit 19004, announcement 8001, restart 8005, kick 9005 --

namespace forced_exit {
inline constexpr std::size_t kResult = 16;      // int32
inline constexpr std::size_t kReason = 20;      // byte
inline constexpr std::size_t kRequestKey = 21;  // int32, the kick request answered
inline constexpr std::size_t kBytes = 25;
inline constexpr std::uint8_t kRoomClosed = 4;
inline constexpr std::uint8_t kLoggedInElsewhere = 10;
}  // namespace forced_exit

namespace announcement {
inline constexpr std::size_t kLength = 217;  // int32
inline constexpr std::size_t kText = 221;    // GBK
// Room to spare within one message; an operator's announcement is a few lines.
inline constexpr std::size_t kMaxBytes = 4096;
}  // namespace announcement

namespace restart_notice {
inline constexpr std::size_t kReason = 16;  // SS[255]
inline constexpr std::size_t kReasonMax = 255;
}  // namespace restart_notice

namespace member_kicked {
inline constexpr std::size_t kKickerId = 8;     // int32, or one of the codes below
inline constexpr std::size_t kKickerName = 16;  // SS[30]
inline constexpr std::size_t kKickedId = 48;    // int32
inline constexpr std::int32_t kKickerSilent = -2;
inline constexpr std::int32_t kKickerRoomClosed = -3;
inline constexpr std::int32_t kKickerSystem = -4;
}  // namespace member_kicked

struct ForcedExit {
    std::uint8_t reason = 0;
    std::int32_t requestKey = 0;
};

struct MemberKicked {
    std::int32_t kickerId = 0;
    std::string kickerName;
    UserId kickedId{};
};

// 19004 that answers no kick request.
RoomRecord buildForcedExit(std::uint8_t reason);
ForcedExit readForcedExit(std::span<const std::uint8_t> record);
// 8001; the text is cut to announcement::kMaxBytes in GBK.
RoomRecord buildSystemAnnouncement(std::string_view text);
// Nothing for a negative length.
std::optional<std::string> readSystemAnnouncement(std::span<const std::uint8_t> record);
// 8005; the reason is cut to restart_notice::kReasonMax bytes in GBK.
RoomRecord buildRestartNotice(std::string_view reason);
std::string readRestartNotice(std::span<const std::uint8_t> record);
MemberKicked readMemberKicked(std::span<const std::uint8_t> record);

}  // namespace kiv
