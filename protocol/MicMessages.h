#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/Ids.h"
#include "protocol/MessageHeaders.h"

namespace kiv {

// Layouts of the room's microphone messages, in both directions: taking and leaving mics, the
// managers' operations on them, the mic lists and the queue. Offsets count from the start of
// the plaintext record; readers never read past what was received (a missing field reads as
// zero, a counted list stops at its last whole entry) and clean nicknames for display.

using MicRecord = std::vector<std::uint8_t>;

// Mic kinds: the same byte in requests, messages and the member record's mic state.
namespace mic_kind {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kPublic = 1;
inline constexpr std::uint8_t kPrivateOpen = 2;
inline constexpr std::uint8_t kPrivateFriends = 3;
inline constexpr std::uint8_t kPrivateConfirm = 4;
inline constexpr std::uint8_t kGuestFee = 5;
inline constexpr std::uint8_t kQueued = 6;
inline constexpr std::uint8_t kLast = kQueued;
}  // namespace mic_kind

inline constexpr std::size_t kMicNicknameMax = 30;

// ---- Requests ----

namespace mic_request {                        // 30001
inline constexpr std::size_t kKind = 26;       // byte
inline constexpr std::size_t kGiftId = 27;     // int16, only for the guest fee mic
inline constexpr std::size_t kGiftCount = 29;  // int16
inline constexpr std::size_t kBytes = 31;
}  // namespace mic_request

namespace leave_mic_request {  // 30021
inline constexpr std::size_t kBytes = 26;
}

namespace put_on_mic_request {                   // 30031
inline constexpr std::size_t kOwnNickname = 33;  // SS[30]
inline constexpr std::size_t kMemberId = 64;     // int32
inline constexpr std::size_t kBytes = 68;
}  // namespace put_on_mic_request

namespace force_off_mic_request {                // 30011
inline constexpr std::size_t kOwnNickname = 26;  // SS[30]
inline constexpr std::size_t kMemberId = 57;     // int32
inline constexpr std::size_t kBytes = 61;
}  // namespace force_off_mic_request

namespace add_mic_time_request {                 // 30033
inline constexpr std::size_t kOwnNickname = 26;  // SS[30]
inline constexpr std::size_t kMemberId = 57;     // int32
inline constexpr std::size_t kBytes = 62;
}  // namespace add_mic_time_request

// 30035 has a header of its own: no entry key, the session key at 16.
namespace reorder_mic_queue_request {
inline constexpr std::size_t kUserId = 8;        // int32
inline constexpr std::size_t kRoomId = 12;       // int32
inline constexpr std::size_t kSessionKey = 16;   // int32
inline constexpr std::size_t kSessionWord = 20;  // int16
inline constexpr std::size_t kMemberId = 27;     // int32, the selected member
inline constexpr std::size_t kIndex = 31;        // int32, its place in the queue view
inline constexpr std::size_t kDirection = 35;    // byte, a QueueMove
inline constexpr std::size_t kBytes = 36;
}  // namespace reorder_mic_queue_request

enum class QueueMove : std::uint8_t { ToTop = 0, Up = 1, Down = 2, ToBottom = 3 };

struct MicRequest {
    std::uint8_t kind = 0;
    std::int16_t giftId = 0;
    std::int16_t giftCount = 0;
};

// 30031, 30011 and 30033: a manager acting on a member.
struct MicOperation {
    std::string ownNickname;  // the manager's
    UserId memberId{};
};

struct QueueReorder {
    SessionIdentity identity;  // user, room, session key and word; no entry key
    UserId memberId{};
    std::int32_t index = 0;
    std::uint8_t direction = 0;  // a QueueMove, or a value the reader must refuse
};

MicRecord buildMicRequest(const SessionIdentity& identity, const MicRequest& request);
MicRequest readMicRequest(std::span<const std::uint8_t> record);
MicRecord buildLeaveMicRequest(const SessionIdentity& identity);
SessionIdentity readLeaveMicRequest(std::span<const std::uint8_t> record);
MicRecord buildPutOnMicRequest(const SessionIdentity& identity, const MicOperation& operation);
MicOperation readPutOnMicRequest(std::span<const std::uint8_t> record);
MicRecord buildForceOffMicRequest(const SessionIdentity& identity, const MicOperation& operation);
MicOperation readForceOffMicRequest(std::span<const std::uint8_t> record);
MicRecord buildAddMicTimeRequest(const SessionIdentity& identity, const MicOperation& operation);
MicOperation readAddMicTimeRequest(std::span<const std::uint8_t> record);
MicRecord buildReorderMicQueueRequest(const QueueReorder& reorder);
QueueReorder readReorderMicQueueRequest(std::span<const std::uint8_t> record);

// ---- Mic lists 8000 and 20122 ----

namespace mic_entry {                              // 21 bytes
inline constexpr std::size_t kMemberId = 0;        // int32
inline constexpr std::size_t kPublicMicIndex = 4;  // int16, negative = not on a public mic
inline constexpr std::size_t kKind = 6;            // byte
inline constexpr std::size_t kMediaAddress = 7;    // int32
inline constexpr std::size_t kMediaPort = 11;      // int16
inline constexpr std::size_t kTimeUsedMs = 13;     // int32
inline constexpr std::size_t kTimeAllowedMs = 17;  // int32, 0 or -1 = no limit
inline constexpr std::size_t kBytes = 21;
}  // namespace mic_entry

namespace mic_list {                         // 8000
inline constexpr std::size_t kCount = 16;    // int32
inline constexpr std::size_t kEntries = 20;  // mic entries
}  // namespace mic_list

namespace entry_mic_list {                   // 20122
inline constexpr std::size_t kCount = 20;    // int32
inline constexpr std::size_t kEntries = 24;  // mic entries
}  // namespace entry_mic_list

struct MicEntry {
    UserId memberId{};
    std::int16_t publicMicIndex = -1;
    std::uint8_t kind = 0;
    std::uint32_t mediaAddress = 0;
    std::uint16_t mediaPort = 0;
    std::int32_t timeUsedMs = 0;
    std::int32_t timeAllowedMs = 0;
};

MicRecord buildMicList(std::span<const MicEntry> entries);
std::vector<MicEntry> readMicList(std::span<const std::uint8_t> record);
MicRecord buildEntryMicList(std::span<const MicEntry> entries);
std::vector<MicEntry> readEntryMicList(std::span<const std::uint8_t> record);

// ---- Queue positions 8011 ----

namespace mic_queue_positions {
inline constexpr std::size_t kCount = 16;      // int32
inline constexpr std::size_t kEntries = 20;    // 8 bytes each: int32 member id, int32 unused
inline constexpr std::size_t kEntryBytes = 8;  // shared with the reorder broadcast
}  // namespace mic_queue_positions

// The queue from its first member on.
MicRecord buildMicQueuePositions(std::span<const UserId> queue);
std::vector<UserId> readMicQueuePositions(std::span<const std::uint8_t> record);

// ---- Member took a mic 8033 ----

namespace mic_taken {
inline constexpr std::size_t kMemberId = 8;            // int32
inline constexpr std::size_t kMemberNickname = 16;     // SS[30]
inline constexpr std::size_t kInitiatorId = 47;        // int32
inline constexpr std::size_t kInitiatorNickname = 51;  // SS[30]
inline constexpr std::size_t kPreviousKind = 86;       // byte
inline constexpr std::size_t kNewKind = 87;            // byte
inline constexpr std::size_t kPublicMicIndex = 88;     // int16
inline constexpr std::size_t kMediaAddress = 90;       // int32
inline constexpr std::size_t kMediaPort = 94;          // int16
inline constexpr std::size_t kTimeUsedMs = 96;         // int32
inline constexpr std::size_t kTimeAllowedMs = 100;     // int32
inline constexpr std::size_t kQueuePosition = 104;     // int16
inline constexpr std::size_t kBytes = 106;
}  // namespace mic_taken

struct MicTaken {
    UserId memberId{};
    std::string memberNickname;
    UserId initiatorId{};  // the member himself, or the manager who put him on
    std::string initiatorNickname;
    std::uint8_t previousKind = 0;
    std::uint8_t newKind = 0;
    std::int16_t publicMicIndex = -1;
    std::uint32_t mediaAddress = 0;
    std::uint16_t mediaPort = 0;
    std::int32_t timeUsedMs = 0;
    std::int32_t timeAllowedMs = 0;
    std::int16_t queuePosition = -1;
};

MicRecord buildMicTaken(const MicTaken& taken);
MicTaken readMicTaken(std::span<const std::uint8_t> record);

// ---- Member left a mic 9014 ----

namespace mic_left {
inline constexpr std::size_t kInitiatorId = 8;         // int32, or one of the codes below
inline constexpr std::size_t kInitiatorNickname = 16;  // SS[30]
inline constexpr std::size_t kMemberId = 47;           // int32
inline constexpr std::size_t kMemberNickname = 51;     // SS[30]
inline constexpr std::size_t kPublicMicIndex = 82;     // int16, negative = a private mic
inline constexpr std::size_t kReason = 84;             // int16
inline constexpr std::size_t kBytes = 86;
inline constexpr std::int32_t kSystemRelogin = -2;
inline constexpr std::int32_t kSystem = -3;
}  // namespace mic_left

// Why a member left a mic; other values read as a plain "left".
namespace mic_left_reason {
inline constexpr std::int16_t kOnRequest = 0;
inline constexpr std::int16_t kTimeUp = 1;
inline constexpr std::int16_t kConnectionLost = 2;
inline constexpr std::int16_t kForcedOff = 3;
inline constexpr std::int16_t kReplaced = 4;
inline constexpr std::int16_t kPublicForQueue = 5;
inline constexpr std::int16_t kPrivateForQueue = 6;
inline constexpr std::int16_t kForcedOffPrivateForPublic = 7;
inline constexpr std::int16_t kPrivateForPublic = 8;
inline constexpr std::int16_t kPublicForPrivate = 9;
inline constexpr std::int16_t kQueueForPrivate = 10;
inline constexpr std::int16_t kQueueForPublic = 11;
inline constexpr std::int16_t kQueuePutOnPublic = 12;
inline constexpr std::int16_t kReleased = 13;  // shown as a plain "left", flashed like 12
}  // namespace mic_left_reason

struct MicLeft {
    std::int32_t initiatorId = 0;
    std::string initiatorNickname;
    UserId memberId{};
    std::string memberNickname;
    std::int16_t publicMicIndex = -1;
    std::int16_t reason = 0;
};

MicRecord buildMicLeft(const MicLeft& left);
MicLeft readMicLeft(std::span<const std::uint8_t> record);

// ---- Mic time added 8034 ----

namespace mic_time_added {
inline constexpr std::size_t kMemberId = 8;          // int32
inline constexpr std::size_t kMemberNickname = 16;   // SS[30]
inline constexpr std::size_t kManagerId = 47;        // int32
inline constexpr std::size_t kManagerNickname = 51;  // SS[30]
inline constexpr std::size_t kBytes = 82;
}  // namespace mic_time_added

struct MicTimeAdded {
    UserId memberId{};
    std::string memberNickname;
    UserId managerId{};
    std::string managerNickname;
};

MicRecord buildMicTimeAdded(const MicTimeAdded& added);
MicTimeAdded readMicTimeAdded(std::span<const std::uint8_t> record);

// ---- Queue reordered 8035 ----

namespace mic_queue_reordered {
inline constexpr std::size_t kManagerId = 8;   // int32
inline constexpr std::size_t kOldIndex = 23;   // int32
inline constexpr std::size_t kMovedId = 27;    // int32
inline constexpr std::size_t kNewIndex = 31;   // int32
inline constexpr std::size_t kDirection = 35;  // byte
inline constexpr std::size_t kCount = 36;      // int32
inline constexpr std::size_t kEntries = 40;    // 8 bytes each: int32 member id, int32 unused
}  // namespace mic_queue_reordered

struct MicQueueReordered {
    UserId managerId{};
    std::int32_t oldIndex = 0;
    UserId movedId{};
    std::int32_t newIndex = 0;
    std::uint8_t direction = 0;
    std::vector<UserId> queue;  // after the move
};

MicRecord buildMicQueueReordered(const MicQueueReordered& reordered);
MicQueueReordered readMicQueueReordered(std::span<const std::uint8_t> record);

// ---- Member closed the video 8098 ----

namespace video_closed {
inline constexpr std::size_t kMemberId = 8;         // int32
inline constexpr std::size_t kMemberNickname = 16;  // SS[30]
inline constexpr std::size_t kBytes = 47;
}  // namespace video_closed

struct VideoClosed {
    UserId memberId{};
    std::string memberNickname;
};

MicRecord buildVideoClosed(const VideoClosed& closed);
VideoClosed readVideoClosed(std::span<const std::uint8_t> record);

// ---- Own sending granted 11107 ----

namespace sending_granted {
inline constexpr std::size_t kRequestKey = 32;    // int32, the mic request answered
inline constexpr std::size_t kKind = 36;          // byte
inline constexpr std::size_t kMediaAddress = 37;  // int32
inline constexpr std::size_t kMediaPort = 41;     // int16
inline constexpr std::size_t kBytes = 43;
}  // namespace sending_granted

struct SendingGranted {
    std::int32_t requestKey = 0;
    std::uint8_t kind = 0;
    std::uint32_t mediaAddress = 0;
    std::uint16_t mediaPort = 0;
};

MicRecord buildSendingGranted(const SendingGranted& granted);
SendingGranted readSendingGranted(std::span<const std::uint8_t> record);

// ---- Answers 30002, 30012, 30032, 30034, 30036 ----

namespace mic_request_answer {
inline constexpr std::size_t kRequestKey = 8;  // int32
inline constexpr std::size_t kResult = 16;     // int32
inline constexpr std::size_t kBytes = 20;
}  // namespace mic_request_answer

namespace force_off_mic_answer {
inline constexpr std::size_t kResult = 16;  // int32
inline constexpr std::size_t kBytes = 20;
}  // namespace force_off_mic_answer

namespace put_on_mic_answer {
inline constexpr std::size_t kResult = 16;  // int32
inline constexpr std::size_t kBytes = 20;
}  // namespace put_on_mic_answer

namespace add_mic_time_answer {
inline constexpr std::size_t kResult = 61;  // byte
inline constexpr std::size_t kBytes = 62;
}  // namespace add_mic_time_answer

namespace reorder_mic_queue_answer {
inline constexpr std::size_t kResult = 22;  // byte
inline constexpr std::size_t kBytes = 23;
}  // namespace reorder_mic_queue_answer

// Results the client shows; the server sends the ones that apply.
namespace mic_request_result {
inline constexpr std::int32_t kGranted = 0;
inline constexpr std::int32_t kNoRight = 1;
inline constexpr std::int32_t kAlreadyQueued = 2;
inline constexpr std::int32_t kTooSoon = 3;
inline constexpr std::int32_t kPrivateBarred = 4;
inline constexpr std::int32_t kSamePrivate = 5;
inline constexpr std::int32_t kMicsFullNoQueue = 6;
inline constexpr std::int32_t kSameState = 7;
inline constexpr std::int32_t kQueuedInstead = 8;
}  // namespace mic_request_result

namespace put_on_mic_result {
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kNoRight = 1;
inline constexpr std::int32_t kMicsFull = 3;
inline constexpr std::int32_t kNoSuchMember = 4;
inline constexpr std::int32_t kAlreadyOnPublic = 5;
inline constexpr std::int32_t kProtected = 6;
inline constexpr std::int32_t kGuest = -2;
}  // namespace put_on_mic_result

namespace force_off_mic_result {
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kLowerLevelsOnly = 1;
}  // namespace force_off_mic_result

namespace add_mic_time_result {
inline constexpr std::uint8_t kDone = 0;
inline constexpr std::uint8_t kNoSuchMember = 1;
inline constexpr std::uint8_t kNoRight = 2;
inline constexpr std::uint8_t kNotOnPublic = 3;
}  // namespace add_mic_time_result

namespace reorder_mic_queue_result {
inline constexpr std::uint8_t kDone = 0;
inline constexpr std::uint8_t kNoRight = 1;
}  // namespace reorder_mic_queue_result

struct MicRequestAnswer {
    std::int32_t requestKey = 0;
    std::int32_t result = 0;
};

MicRecord buildMicRequestAnswer(const MicRequestAnswer& answer);
MicRequestAnswer readMicRequestAnswer(std::span<const std::uint8_t> record);
MicRecord buildForceOffMicAnswer(std::int32_t result);
std::int32_t readForceOffMicAnswer(std::span<const std::uint8_t> record);
MicRecord buildPutOnMicAnswer(std::int32_t result);
std::int32_t readPutOnMicAnswer(std::span<const std::uint8_t> record);
MicRecord buildAddMicTimeAnswer(std::uint8_t result);
std::uint8_t readAddMicTimeAnswer(std::span<const std::uint8_t> record);
MicRecord buildReorderMicQueueAnswer(std::uint8_t result);
std::uint8_t readReorderMicQueueAnswer(std::span<const std::uint8_t> record);

}  // namespace kiv
