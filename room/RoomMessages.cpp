/*
 * Builds the room server's presence and account records as byte vectors. Each builder asks
 * `newRecord` for a record of a given command and size, then writes its fields through a
 * `RecordWriter` at the fixed offsets of `room_message`. The functions share no state, and the
 * caller owns the returned bytes.
 */
#include "room/RoomMessages.h"

#include <algorithm>
#include <limits>

#include "foundation/WireRecord.h"
#include "transport/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

using namespace room_message;

// The join and keep-alive answers carry key and word at the same offsets, 20 and 24, and differ
// here only in command and size. `bytes` must be at least 26, the end of the two-byte word.
std::vector<std::uint8_t> sessionAnswer(std::int32_t code, std::size_t bytes,
                                        std::int32_t sessionKey, std::int16_t sessionWord) {
    std::vector<std::uint8_t> record = newRecord(code, bytes);
    RecordWriter writer(record);
    writer.putI32(kSessionKey, sessionKey);
    writer.putI16(kSessionWord, sessionWord);
    return record;
}

// A plain cast would wrap: 3,000,000,000 would turn into -1,294,967,296, whereas here it becomes
// 2,147,483,647.
std::int32_t clampToI32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::vector<std::uint8_t> buildJoinAnswer(std::int32_t sessionKey, std::int16_t sessionWord) {
    return sessionAnswer(cmd::kJoinAnswer, kJoinAnswerBytes, sessionKey, sessionWord);
}

std::vector<std::uint8_t> buildKeepAliveAnswer(std::int32_t sessionKey, std::int16_t sessionWord) {
    return sessionAnswer(cmd::kKeepAliveAnswer, kKeepAliveAnswerBytes, sessionKey, sessionWord);
}

std::vector<std::uint8_t> buildMemberEntered(const MemberRecord& member) {
    std::vector<std::uint8_t> record =
        newRecord(cmd::kMemberEntered, kEnteredRecord + MemberRecord::kBytes);
    RecordWriter writer(record);
    writer.putI32(kMemberId, member.userId);
    writer.putBytes(kEnteredRecord, member.encode());
    return record;
}

std::vector<std::uint8_t> buildMemberLeft(std::int32_t userId, std::string_view nickname) {
    // The 51 bytes are the nickname's offset 20 plus 31 for the field itself.
    std::vector<std::uint8_t> record = newRecord(cmd::kMemberLeft, kLeftBytes);
    RecordWriter writer(record);
    writer.putI32(kMemberId, userId);
    writer.putSs(kLeftNickname, MemberRecord::kNicknameMax, nickname);
    return record;
}

std::vector<std::uint8_t> buildMemberList(std::span<const MemberRecord> members) {
    // The size follows the member count: three members take 24 + 3 * `MemberRecord::kBytes` bytes.
    // An empty span gives just the 24 bytes, with a count of 0.
    std::vector<std::uint8_t> record =
        newRecord(cmd::kMemberList, kListRecords + members.size() * MemberRecord::kBytes);
    RecordWriter writer(record);
    writer.putI32(kListCount, static_cast<std::int32_t>(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i)
        writer.putBytes(kListRecords + i * MemberRecord::kBytes, members[i].encode());
    return record;
}

std::vector<std::uint8_t> buildBookmarkAnswer(std::int32_t roomId, std::int32_t result) {
    // The last field starts at 16 and takes four bytes, hence 20.
    std::vector<std::uint8_t> record = newRecord(cmd::kBookmarkAnswer, 20);
    RecordWriter writer(record);
    writer.putI32(kBookmarkRoomId, roomId);
    writer.putI32(kBookmarkResult, result);
    return record;
}

std::vector<std::uint8_t> buildAccountFigures(std::int64_t coins, std::int64_t score) {
    // The score at offset 20 ends the record at 24.
    std::vector<std::uint8_t> record = newRecord(cmd::kAccountFigures, 24);
    RecordWriter writer(record);
    writer.putI32(kCoins, clampToI32(coins));
    writer.putI32(kScore, clampToI32(score));
    return record;
}

}  // namespace kiv
