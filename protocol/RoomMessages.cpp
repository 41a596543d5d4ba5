/*
 * Builds and reads the room's records for joining and leaving, the member list and details,
 * bookmarks, account figures, forced exits and announcements. Requests that carry the full session
 * identity start from headerOnly, the other records from newRecord with their command code. A
 * builder then puts its fields at the offsets of one layout namespace, and its reader, where there
 * is one, takes them from the same offsets. The functions keep no state between calls, and text
 * that travels as GBK is converted here.
 */
#include "protocol/RoomMessages.h"

#include <algorithm>
#include <limits>

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// The size is that of the whole message, not of the header, so a caller can write its own fields
// afterwards without resizing. Leave and bookmark requests have no such fields and are sent as
// they come from here.
RoomRecord headerOnly(std::int32_t code, std::size_t bytes, const SessionIdentity& identity) {
    RoomRecord record(bytes);
    RecordWriter writer(record);
    writeRoomHeader(writer, code, identity);
    return record;
}

// Amounts are 64-bit in the caller but 32-bit in the record. A plain cast would turn 3,000,000,000
// into -1,294,967,296; clamping gives 2,147,483,647.
std::int32_t clampToI32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// subspan() is undefined for an offset past the end, so a record that stops short of the offset
// gives an empty span instead. The decoders called on the result then have to cope with no bytes
// at all.
std::span<const std::uint8_t> tail(std::span<const std::uint8_t> record, std::size_t offset) {
    return offset < record.size() ? record.subspan(offset) : std::span<const std::uint8_t>{};
}

// Shared by the two "member left" layouts, which differ only in where the id and the nickname lie.
// Angle brackets are taken out of the nickname here, so both messages give it in the same form.
MemberLeft readLeft(std::span<const std::uint8_t> record, std::size_t userId,
                    std::size_t nickname) {
    const RecordReader reader(record);
    return {UserId{reader.getI32(userId)},
            stripAngleBrackets(reader.getSs(nickname, MemberRecord::kNicknameMax))};
}

}  // namespace

RoomRecord buildLeaveRequest(const SessionIdentity& identity) {
    return headerOnly(cmd::kLeave, leave_request::kBytes, identity);
}

RoomRecord buildBookmarkRequest(const SessionIdentity& identity) {
    return headerOnly(cmd::kBookmarkRoom, bookmark_request::kBytes, identity);
}

RoomRecord buildJoinRequest(const SessionIdentity& identity, const JoinRequest& join) {
    using namespace join_request;
    RoomRecord record = headerOnly(cmd::kJoin, kBytes, identity);
    RecordWriter writer(record);
    writer.putI32(kClientId, join.clientId);
    writer.putSs(kAdapterAddress, kAdapterMax, join.adapterAddress);
    return record;
}

// Returns just the fields that follow the header; the session identity written by buildJoinRequest
// is not looked at here.
JoinRequest readJoinRequest(std::span<const std::uint8_t> record) {
    using namespace join_request;
    const RecordReader reader(record);
    return {reader.getI32(kClientId), reader.getSs(kAdapterAddress, kAdapterMax)};
}

RoomRecord buildJoinAnswer(const JoinAnswer& answer) {
    using namespace join_answer;
    RoomRecord record = newRecord(cmd::kJoinAnswer, kBytes);
    RecordWriter writer(record);
    writer.putI32(kSessionKey, idValue(answer.sessionKey));
    writer.putI16(kSessionWord, answer.sessionWord);
    return record;
}

JoinAnswer readJoinAnswer(std::span<const std::uint8_t> record) {
    using namespace join_answer;
    const RecordReader reader(record);
    return {SessionKey{reader.getI32(kSessionKey)}, reader.getI16(kSessionWord)};
}

RoomRecord buildMemberEntered(const MemberRecord& member) {
    using namespace member_entered;
    RoomRecord record = newRecord(cmd::kMemberEntered, kRecord + MemberRecord::kBytes);
    RecordWriter writer(record);
    // The id goes in front of the member record although the member holds it too.
    // readMemberEntered returns both and does not compare them.
    writer.putI32(kUserId, member.userId);
    writer.putBytes(kRecord, member.encode());
    return record;
}

MemberEntered readMemberEntered(std::span<const std::uint8_t> record) {
    using namespace member_entered;
    return {UserId{RecordReader(record).getI32(kUserId)},
            MemberRecord::fromMessage(tail(record, kRecord))};
}

// Differs from readMemberEntered only in the namespace named below. The layouts reuse names such
// as kUserId and kRecord, so that one line picks the offsets; with the wrong namespace the code
// would still compile and read other bytes.
MemberEntered readMemberEnteredNotice(std::span<const std::uint8_t> record) {
    using namespace member_entered_notice;
    return {UserId{RecordReader(record).getI32(kUserId)},
            MemberRecord::fromMessage(tail(record, kRecord))};
}

RoomRecord buildMemberLeft(UserId userId, std::string_view nickname) {
    using namespace member_left;
    RoomRecord record = newRecord(cmd::kMemberLeft, kBytes);
    RecordWriter writer(record);
    writer.putI32(kUserId, idValue(userId));
    writer.putSs(kNickname, MemberRecord::kNicknameMax, nickname);
    return record;
}

MemberLeft readMemberLeft(std::span<const std::uint8_t> record) {
    return readLeft(record, member_left::kUserId, member_left::kNickname);
}

MemberLeft readMemberLeftNotice(std::span<const std::uint8_t> record) {
    return readLeft(record, member_left_notice::kUserId, member_left_notice::kNickname);
}

RoomRecord buildMemberList(std::span<const MemberRecord> members) {
    using namespace member_list;
    // The full size is fixed up front, as the writes below go to computed offsets and do not grow
    // the record. An empty list gives a record of kRecords bytes with a count of 0.
    RoomRecord record =
        newRecord(cmd::kMemberList, kRecords + members.size() * MemberRecord::kBytes);
    RecordWriter writer(record);
    writer.putI32(kCount, static_cast<std::int32_t>(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i)
        writer.putBytes(kRecords + i * MemberRecord::kBytes, members[i].encode());
    return record;
}

std::vector<MemberRecord> readMemberList(std::span<const std::uint8_t> record) {
    using namespace member_list;
    const RecordReader reader(record);
    // A negative count becomes 0 before the cast; cast directly, -1 would turn into the largest
    // std::size_t.
    const auto count = static_cast<std::size_t>(std::max(0, reader.getI32(kCount)));
    // A count past the end never leads the reading beyond the received bytes.
    const std::size_t whole = reader.wholeEntries(kRecords, MemberRecord::kBytes, count);
    std::vector<MemberRecord> members;
    members.reserve(whole);
    for (std::size_t i = 0; i < whole; ++i) {
        // subspan() does no bounds check of its own and relies on whole: if 5 members are
        // announced but only three and a half records arrived, the loop stops after 3.
        members.push_back(MemberRecord::fromMessage(
            record.subspan(kRecords + i * MemberRecord::kBytes, MemberRecord::kBytes)));
    }
    return members;
}

RoomRecord buildMemberInfoRequest(const SessionIdentity& identity, UserId userId) {
    using namespace member_info_request;
    RoomRecord record = headerOnly(cmd::kMemberInfo, kBytes, identity);
    RecordWriter(record).putI32(kUserId, idValue(userId));
    return record;
}

UserId readMemberInfoRequest(std::span<const std::uint8_t> record) {
    return UserId{RecordReader(record).getI32(member_info_request::kUserId)};
}

RoomRecord buildMemberInfoAnswer(const MemberInfo& info) {
    using namespace member_info_answer;
    RoomRecord record = newRecord(cmd::kMemberInfoAnswer, kInfo + MemberInfo::kBytes);
    // The details are encoded straight into the record behind the header, without a buffer in
    // between. The record was sized for exactly MemberInfo::kBytes from kInfo on.
    info.encodeInto(std::span(record).subspan(kInfo));
    return record;
}

MemberInfo readMemberInfoAnswer(std::span<const std::uint8_t> record) {
    return MemberInfo::decode(tail(record, member_info_answer::kInfo));
}

RoomRecord buildBookmarkAnswer(const BookmarkAnswer& answer) {
    using namespace bookmark_answer;
    RoomRecord record = newRecord(cmd::kBookmarkAnswer, kBytes);
    RecordWriter writer(record);
    writer.putI32(kRoomId, idValue(answer.roomId));
    // On the wire 0 means stored, the reverse of the bool. The builder sends 1 for a failure,
    // while the reader takes every value other than 0 as one.
    writer.putI32(kResult, answer.stored ? 0 : 1);
    return record;
}

BookmarkAnswer readBookmarkAnswer(std::span<const std::uint8_t> record) {
    using namespace bookmark_answer;
    const RecordReader reader(record);
    return {RoomId{reader.getI32(kRoomId)}, reader.getI32(kResult) == 0};
}

// Takes only the user and room ids from the identity and writes them at this layout's own offsets,
// so it does not go through headerOnly; the session key and word are not put in.
RoomRecord buildAccountQuery(const SessionIdentity& identity) {
    using namespace account_query;
    RoomRecord record = newRecord(cmd::kAccountQuery, kBytes);
    RecordWriter writer(record);
    writer.putI32(kUserId, identity.userId);
    writer.putI32(kRoomId, identity.roomId);
    return record;
}

RoomRecord buildAccountFigures(std::int64_t coins, std::int64_t score) {
    using namespace account_figures;
    RoomRecord record = newRecord(cmd::kAccountFigures, kBytes);
    RecordWriter writer(record);
    writer.putI32(kCoins, clampToI32(coins));
    writer.putI32(kScore, clampToI32(score));
    return record;
}

AccountFiguresMessage readAccountFigures(std::span<const std::uint8_t> record) {
    using namespace account_figures;
    const RecordReader reader(record);
    return {reader.getI32(kCoins), reader.getI32(kScore)};
}

std::int32_t readCoinBalance(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(coin_balance::kCoins);
}

CoinBalanceChange readCoinBalanceChange(std::span<const std::uint8_t> record) {
    using namespace coin_balance_change;
    const RecordReader reader(record);
    // The result code is handed on uninterpreted, and the coins are read whatever it says, so the
    // caller must look at the result before using the balance.
    return {UserId{reader.getI32(kUserId)}, reader.getI32(kResult), reader.getI32(kCoins)};
}

ScoreIncrement readScoreIncrement(std::span<const std::uint8_t> record) {
    using namespace score_increment;
    const RecordReader reader(record);
    return {UserId{reader.getI32(kUserId)}, reader.getI32(kAdded)};
}

RoomRecord buildForcedExit(std::uint8_t reason) {
    using namespace forced_exit;
    RoomRecord record = newRecord(cmd::kForcedExit, kBytes);
    RecordWriter writer(record);
    // The result and the request key are sent as 0; the reason is the only part that varies.
    // readForcedExit returns the reason and the key but leaves the result out.
    writer.putI32(kResult, 0);
    writer.putU8(kReason, reason);
    writer.putI32(kRequestKey, 0);
    return record;
}

ForcedExit readForcedExit(std::span<const std::uint8_t> record) {
    using namespace forced_exit;
    const RecordReader reader(record);
    return {reader.getU8(kReason), reader.getI32(kRequestKey)};
}

RoomRecord buildSystemAnnouncement(std::string_view text) {
    using namespace announcement;
    // Converted before it is cut, because the limit and the length field count GBK bytes: a common
    // Chinese character takes 3 bytes in UTF-8 but 2 in GBK.
    std::string gbk = utf8ToGbk(text);
    gbk.resize(gbkFitLength(gbk, kMaxBytes));
    // Sized after the cut, so the record ends with the text and the length field matches the bytes
    // that follow.
    RoomRecord record = newRecord(cmd::kSystemAnnouncement, kText + gbk.size());
    RecordWriter writer(record);
    writer.putI32(kLength, static_cast<std::int32_t>(gbk.size()));
    writer.putBytes(kText, {reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size()});
    return record;
}

std::optional<std::string> readSystemAnnouncement(std::span<const std::uint8_t> record) {
    using namespace announcement;
    const RecordReader reader(record);
    const std::int32_t length = reader.getI32(kLength);
    // Has to be checked before the cast below, which would make a huge size of a negative length.
    // A length of 0 is not refused, so callers can tell an empty announcement from a malformed
    // one.
    if (length < 0) return std::nullopt;
    return gbkToUtf8(reader.getBytes(kText, static_cast<std::size_t>(length)));
}

RoomRecord buildRestartNotice(std::string_view reason) {
    using namespace restart_notice;
    // Room for the length byte and the longest reason, so the record has the same size however
    // short the reason is.
    RoomRecord record = newRecord(cmd::kRoomRestartNotice, kReason + 1 + kReasonMax);
    RecordWriter(record).putSs(kReason, kReasonMax, reason);
    return record;
}

std::string readRestartNotice(std::span<const std::uint8_t> record) {
    using namespace restart_notice;
    return RecordReader(record).getSs(kReason, kReasonMax);
}

// The kicker's id stays a plain number, while the kicked member's is wrapped as a UserId.
MemberKicked readMemberKicked(std::span<const std::uint8_t> record) {
    using namespace member_kicked;
    const RecordReader reader(record);
    return {reader.getI32(kKickerId), reader.getSs(kKickerName, MemberRecord::kNicknameMax),
            UserId{reader.getI32(kKickedId)}};
}

}  // namespace kiv
