/*
 * Builds and reads the messages about microphones in a room: requests, answers, member notices and
 * lists. A builder makes a record of the full size for its command code, then puts the fields at
 * the offsets of that message's layout namespace; the matching reader takes them from the same
 * offsets. The readers do not look at the command code, so the caller must pick the right one
 * first. Layout namespaces reuse names such as kBytes and kMemberId, so they are opened inside
 * single functions. Nicknames are written as given and cleaned when read.
 */
#include "protocol/MicMessages.h"

#include <algorithm>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// Starts a request that carries the whole session identity. `bytes` is the size of the full
// message, so it must cover the 26-byte room header and the fields that follow. The writer here
// ends with the function; callers open their own on the returned record.
MicRecord withRoomHeader(std::int32_t code, std::size_t bytes, const SessionIdentity& identity) {
    MicRecord record(bytes);
    RecordWriter writer(record);
    writeRoomHeader(writer, code, identity);
    return record;
}

// Building a record again from what was read sends the cleaned name, not the received one.
std::string nicknameAt(const RecordReader& reader, std::size_t offset) {
    return stripAngleBrackets(reader.getSs(offset, kMicNicknameMax));
}

// `nickname` and `memberId` are offsets, not values: the three member operations carry the same
// two fields, and each passes the places from its own layout. The identity in the header is the
// sender's, while operation.memberId is the member acted on.
MicRecord buildOperation(std::int32_t code, std::size_t bytes, std::size_t nickname,
                         std::size_t memberId, const SessionIdentity& identity,
                         const MicOperation& operation) {
    MicRecord record = withRoomHeader(code, bytes, identity);
    RecordWriter writer(record);
    writer.putSs(nickname, kMicNicknameMax, operation.ownNickname);
    writer.putI32(memberId, idValue(operation.memberId));
    return record;
}

MicOperation readOperation(std::span<const std::uint8_t> record, std::size_t nickname,
                           std::size_t memberId) {
    const RecordReader reader(record);
    return {nicknameAt(reader, nickname), UserId{reader.getI32(memberId)}};
}

// The mic_entry offsets count from the start of one entry, so `at` has to be added to every one of
// them. Without it, all entries would be written over the front of the record.
void putEntry(RecordWriter& writer, std::size_t at, const MicEntry& entry) {
    using namespace mic_entry;
    writer.putI32(at + kMemberId, idValue(entry.memberId));
    writer.putI16(at + kPublicMicIndex, entry.publicMicIndex);
    writer.putU8(at + kKind, entry.kind);
    writer.putU32(at + kMediaAddress, entry.mediaAddress);
    writer.putU16(at + kMediaPort, entry.mediaPort);
    writer.putI32(at + kTimeUsedMs, entry.timeUsedMs);
    writer.putI32(at + kTimeAllowedMs, entry.timeAllowedMs);
}

MicRecord buildEntries(std::int32_t code, std::size_t countAt, std::size_t entriesAt,
                       std::span<const MicEntry> entries) {
    // The size is worked out before writing. With 3 entries it is entriesAt plus 3 times the entry
    // size; with none, the record ends at entriesAt and the count is 0.
    MicRecord record = newRecord(code, entriesAt + entries.size() * mic_entry::kBytes);
    RecordWriter writer(record);
    writer.putI32(countAt, static_cast<std::int32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        putEntry(writer, entriesAt + i * mic_entry::kBytes, entries[i]);
    return record;
}

std::vector<MicEntry> readEntries(std::span<const std::uint8_t> record, std::size_t countAt,
                                  std::size_t entriesAt) {
    using namespace mic_entry;
    const RecordReader reader(record);
    // A negative count becomes 0 here. Cast straight to size_t, -1 would turn into the largest
    // possible count.
    const auto count = static_cast<std::size_t>(std::max(0, reader.getI32(countAt)));
    // The count comes from the message, so the reservation and the loop go by what wholeEntries
    // returns for it. kBytes is the size of one entry here, not of a message.
    const std::size_t whole = reader.wholeEntries(entriesAt, kBytes, count);
    std::vector<MicEntry> entries;
    entries.reserve(whole);
    for (std::size_t i = 0; i < whole; ++i) {
        const std::size_t at = entriesAt + i * kBytes;
        // The braces fill MicEntry by position, so this order must match its declaration; the two
        // times are both read as int32 and would swap without a compile error.
        entries.push_back({UserId{reader.getI32(at + kMemberId)},
                           reader.getI16(at + kPublicMicIndex), reader.getU8(at + kKind),
                           reader.getU32(at + kMediaAddress), reader.getU16(at + kMediaPort),
                           reader.getI32(at + kTimeUsedMs), reader.getI32(at + kTimeAllowedMs)});
    }
    return entries;
}

// Takes the caller's writer because the list may follow other fields, as in
// buildMicQueueReordered. The record must already be large enough for all ids. Their order is
// kept: ids[2] goes to entriesAt plus 2 times kEntryBytes.
void putIds(RecordWriter& writer, std::size_t countAt, std::size_t entriesAt,
            std::span<const UserId> ids) {
    writer.putI32(countAt, static_cast<std::int32_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i)
        writer.putI32(entriesAt + i * mic_queue_positions::kEntryBytes, idValue(ids[i]));
}

// Mirrors putIds for both messages with an id list, and treats the count as readEntries does: -5
// gives an empty list.
std::vector<UserId> readIds(std::span<const std::uint8_t> record, std::size_t countAt,
                            std::size_t entriesAt) {
    const RecordReader reader(record);
    const auto count = static_cast<std::size_t>(std::max(0, reader.getI32(countAt)));
    const std::size_t whole =
        reader.wholeEntries(entriesAt, mic_queue_positions::kEntryBytes, count);
    std::vector<UserId> ids;
    ids.reserve(whole);
    for (std::size_t i = 0; i < whole; ++i)
        ids.push_back(UserId{reader.getI32(entriesAt + i * mic_queue_positions::kEntryBytes)});
    return ids;
}

// `at` is the offset of the result and `bytes` the size of the whole answer. Both are std::size_t,
// so swapping them in a call would still compile.
MicRecord resultI32(std::int32_t code, std::size_t at, std::size_t bytes, std::int32_t result) {
    MicRecord record = newRecord(code, bytes);
    RecordWriter(record).putI32(at, result);
    return record;
}

MicRecord resultU8(std::int32_t code, std::size_t at, std::size_t bytes, std::uint8_t result) {
    MicRecord record = newRecord(code, bytes);
    RecordWriter(record).putU8(at, result);
    return record;
}

}  // namespace

MicRecord buildMicRequest(const SessionIdentity& identity, const MicRequest& request) {
    using namespace mic_request;
    MicRecord record = withRoomHeader(cmd::kMicRequest, kBytes, identity);
    RecordWriter writer(record);
    writer.putU8(kKind, request.kind);
    writer.putI16(kGiftId, request.giftId);
    writer.putI16(kGiftCount, request.giftCount);
    return record;
}

MicRequest readMicRequest(std::span<const std::uint8_t> record) {
    using namespace mic_request;
    const RecordReader reader(record);
    // giftId and giftCount are both read as int16 and filled by position, so their order here must
    // follow MicRequest.
    return {reader.getU8(kKind), reader.getI16(kGiftId), reader.getI16(kGiftCount)};
}

MicRecord buildLeaveMicRequest(const SessionIdentity& identity) {
    return withRoomHeader(cmd::kLeaveMic, leave_mic_request::kBytes, identity);
}

SessionIdentity readLeaveMicRequest(std::span<const std::uint8_t> record) {
    return readRoomHeader(record);
}

// ownNickname is the name of the member who asks, not of the one put on the microphone, who is
// given by id alone.
MicRecord buildPutOnMicRequest(const SessionIdentity& identity, const MicOperation& operation) {
    using namespace put_on_mic_request;
    return buildOperation(cmd::kPutOnMic, kBytes, kOwnNickname, kMemberId, identity, operation);
}

MicOperation readPutOnMicRequest(std::span<const std::uint8_t> record) {
    using namespace put_on_mic_request;
    return readOperation(record, kOwnNickname, kMemberId);
}

MicRecord buildForceOffMicRequest(const SessionIdentity& identity, const MicOperation& operation) {
    using namespace force_off_mic_request;
    return buildOperation(cmd::kForceOffMic, kBytes, kOwnNickname, kMemberId, identity, operation);
}

MicOperation readForceOffMicRequest(std::span<const std::uint8_t> record) {
    using namespace force_off_mic_request;
    return readOperation(record, kOwnNickname, kMemberId);
}

// No amount of time is sent: the body holds the asking member's nickname and the target's id.
MicRecord buildAddMicTimeRequest(const SessionIdentity& identity, const MicOperation& operation) {
    using namespace add_mic_time_request;
    return buildOperation(cmd::kAddMicTime, kBytes, kOwnNickname, kMemberId, identity, operation);
}

MicOperation readAddMicTimeRequest(std::span<const std::uint8_t> record) {
    using namespace add_mic_time_request;
    return readOperation(record, kOwnNickname, kMemberId);
}

// Does not use withRoomHeader: this request places the identity at offsets of its own and leaves
// out entryKey, so it is read with readReorderMicQueueRequest and not with readRoomHeader.
MicRecord buildReorderMicQueueRequest(const QueueReorder& reorder) {
    using namespace reorder_mic_queue_request;
    MicRecord record = newRecord(cmd::kReorderMicQueue, kBytes);
    RecordWriter writer(record);
    writer.putI32(kUserId, reorder.identity.userId);
    writer.putI32(kRoomId, reorder.identity.roomId);
    writer.putI32(kSessionKey, reorder.identity.sessionKey);
    writer.putI16(kSessionWord, reorder.identity.sessionWord);
    writer.putI32(kMemberId, idValue(reorder.memberId));
    writer.putI32(kIndex, reorder.index);
    writer.putU8(kDirection, reorder.direction);
    return record;
}

// identity.entryKey keeps its default 0, as the message has no such field.
QueueReorder readReorderMicQueueRequest(std::span<const std::uint8_t> record) {
    using namespace reorder_mic_queue_request;
    const RecordReader reader(record);
    QueueReorder reorder;
    reorder.identity.userId = reader.getI32(kUserId);
    reorder.identity.roomId = reader.getI32(kRoomId);
    reorder.identity.sessionKey = reader.getI32(kSessionKey);
    reorder.identity.sessionWord = reader.getI16(kSessionWord);
    reorder.memberId = UserId{reader.getI32(kMemberId)};
    reorder.index = reader.getI32(kIndex);
    reorder.direction = reader.getU8(kDirection);
    return reorder;
}

// The list has no session identity, just the count and the entries. It shares its entry format
// with the entry list below and differs in command code and in the offsets passed.
MicRecord buildMicList(std::span<const MicEntry> entries) {
    return buildEntries(cmd::kMicStateList, mic_list::kCount, mic_list::kEntries, entries);
}

std::vector<MicEntry> readMicList(std::span<const std::uint8_t> record) {
    return readEntries(record, mic_list::kCount, mic_list::kEntries);
}

MicRecord buildEntryMicList(std::span<const MicEntry> entries) {
    return buildEntries(cmd::kPublicMicList, entry_mic_list::kCount, entry_mic_list::kEntries,
                        entries);
}

std::vector<MicEntry> readEntryMicList(std::span<const std::uint8_t> record) {
    return readEntries(record, entry_mic_list::kCount, entry_mic_list::kEntries);
}

// Positions are not sent as numbers but follow from the order. For a queue of ids 7 and 9, the
// count is 2, 7 stands at kEntries and 9 one kEntryBytes later.
MicRecord buildMicQueuePositions(std::span<const UserId> queue) {
    using namespace mic_queue_positions;
    MicRecord record = newRecord(cmd::kMicQueuePositions, kEntries + queue.size() * kEntryBytes);
    RecordWriter writer(record);
    putIds(writer, kCount, kEntries, queue);
    return record;
}

std::vector<UserId> readMicQueuePositions(std::span<const std::uint8_t> record) {
    return readIds(record, mic_queue_positions::kCount, mic_queue_positions::kEntries);
}

// previousKind and newKind travel together, so a receiver can tell what changed without having
// kept the earlier state.
MicRecord buildMicTaken(const MicTaken& taken) {
    using namespace mic_taken;
    MicRecord record = newRecord(cmd::kMemberTookMic, kBytes);
    RecordWriter writer(record);
    writer.putI32(kMemberId, idValue(taken.memberId));
    writer.putSs(kMemberNickname, kMicNicknameMax, taken.memberNickname);
    writer.putI32(kInitiatorId, idValue(taken.initiatorId));
    writer.putSs(kInitiatorNickname, kMicNicknameMax, taken.initiatorNickname);
    writer.putU8(kPreviousKind, taken.previousKind);
    writer.putU8(kNewKind, taken.newKind);
    writer.putI16(kPublicMicIndex, taken.publicMicIndex);
    writer.putU32(kMediaAddress, taken.mediaAddress);
    writer.putU16(kMediaPort, taken.mediaPort);
    writer.putI32(kTimeUsedMs, taken.timeUsedMs);
    writer.putI32(kTimeAllowedMs, taken.timeAllowedMs);
    writer.putI16(kQueuePosition, taken.queuePosition);
    return record;
}

MicTaken readMicTaken(std::span<const std::uint8_t> record) {
    using namespace mic_taken;
    const RecordReader reader(record);
    MicTaken taken;
    taken.memberId = UserId{reader.getI32(kMemberId)};
    taken.memberNickname = nicknameAt(reader, kMemberNickname);
    taken.initiatorId = UserId{reader.getI32(kInitiatorId)};
    taken.initiatorNickname = nicknameAt(reader, kInitiatorNickname);
    taken.previousKind = reader.getU8(kPreviousKind);
    taken.newKind = reader.getU8(kNewKind);
    taken.publicMicIndex = reader.getI16(kPublicMicIndex);
    taken.mediaAddress = reader.getU32(kMediaAddress);
    taken.mediaPort = reader.getU16(kMediaPort);
    taken.timeUsedMs = reader.getI32(kTimeUsedMs);
    taken.timeAllowedMs = reader.getI32(kTimeAllowedMs);
    taken.queuePosition = reader.getI16(kQueuePosition);
    return taken;
}

MicRecord buildMicLeft(const MicLeft& left) {
    using namespace mic_left;
    MicRecord record = newRecord(cmd::kMemberLeftMic, kBytes);
    RecordWriter writer(record);
    // initiatorId is a plain integer in MicLeft, unlike the UserId in MicTaken, so it goes out
    // without idValue.
    writer.putI32(kInitiatorId, left.initiatorId);
    writer.putSs(kInitiatorNickname, kMicNicknameMax, left.initiatorNickname);
    writer.putI32(kMemberId, idValue(left.memberId));
    writer.putSs(kMemberNickname, kMicNicknameMax, left.memberNickname);
    writer.putI16(kPublicMicIndex, left.publicMicIndex);
    writer.putI16(kReason, left.reason);
    return record;
}

MicLeft readMicLeft(std::span<const std::uint8_t> record) {
    using namespace mic_left;
    const RecordReader reader(record);
    // Filled by position. publicMicIndex and reason are both read as int16, so exchanging the last
    // two reads would compile and mix them up.
    return {reader.getI32(kInitiatorId),      nicknameAt(reader, kInitiatorNickname),
            UserId{reader.getI32(kMemberId)}, nicknameAt(reader, kMemberNickname),
            reader.getI16(kPublicMicIndex),   reader.getI16(kReason)};
}

// Tells who got time and who gave it, but not how much; that is not in the message.
MicRecord buildMicTimeAdded(const MicTimeAdded& added) {
    using namespace mic_time_added;
    MicRecord record = newRecord(cmd::kMicTimeAdded, kBytes);
    RecordWriter writer(record);
    writer.putI32(kMemberId, idValue(added.memberId));
    writer.putSs(kMemberNickname, kMicNicknameMax, added.memberNickname);
    writer.putI32(kManagerId, idValue(added.managerId));
    writer.putSs(kManagerNickname, kMicNicknameMax, added.managerNickname);
    return record;
}

MicTimeAdded readMicTimeAdded(std::span<const std::uint8_t> record) {
    using namespace mic_time_added;
    const RecordReader reader(record);
    // Member and manager are pairs of the same types, so the order of the pairs is all that keeps
    // them apart.
    return {UserId{reader.getI32(kMemberId)}, nicknameAt(reader, kMemberNickname),
            UserId{reader.getI32(kManagerId)}, nicknameAt(reader, kManagerNickname)};
}

MicRecord buildMicQueueReordered(const MicQueueReordered& reordered) {
    using namespace mic_queue_reordered;
    // The fixed fields come first and the ids take the rest. The entry size is borrowed from the
    // queue positions message because putIds steps by it; another size here would not fit the ids
    // written.
    MicRecord record =
        newRecord(cmd::kMicQueueReordered,
                  kEntries + reordered.queue.size() * mic_queue_positions::kEntryBytes);
    RecordWriter writer(record);
    writer.putI32(kManagerId, idValue(reordered.managerId));
    writer.putI32(kOldIndex, reordered.oldIndex);
    writer.putI32(kMovedId, idValue(reordered.movedId));
    writer.putI32(kNewIndex, reordered.newIndex);
    writer.putU8(kDirection, reordered.direction);
    putIds(writer, kCount, kEntries, reordered.queue);
    return record;
}

MicQueueReordered readMicQueueReordered(std::span<const std::uint8_t> record) {
    using namespace mic_queue_reordered;
    const RecordReader reader(record);
    MicQueueReordered reordered;
    reordered.managerId = UserId{reader.getI32(kManagerId)};
    reordered.oldIndex = reader.getI32(kOldIndex);
    reordered.movedId = UserId{reader.getI32(kMovedId)};
    reordered.newIndex = reader.getI32(kNewIndex);
    reordered.direction = reader.getU8(kDirection);
    // kCount and kEntries are those of mic_queue_reordered, counted from the record's start, as
    // readIds opens its own reader over the whole record.
    reordered.queue = readIds(record, kCount, kEntries);
    return reordered;
}

MicRecord buildVideoClosed(const VideoClosed& closed) {
    using namespace video_closed;
    MicRecord record = newRecord(cmd::kMemberClosedVideo, kBytes);
    RecordWriter writer(record);
    writer.putI32(kMemberId, idValue(closed.memberId));
    writer.putSs(kMemberNickname, kMicNicknameMax, closed.memberNickname);
    return record;
}

VideoClosed readVideoClosed(std::span<const std::uint8_t> record) {
    using namespace video_closed;
    const RecordReader reader(record);
    return {UserId{reader.getI32(kMemberId)}, nicknameAt(reader, kMemberNickname)};
}

// The grant has a requestKey, as MicRequestAnswer does; it is copied from the caller and not made
// up here.
MicRecord buildSendingGranted(const SendingGranted& granted) {
    using namespace sending_granted;
    MicRecord record = newRecord(cmd::kMediaSendingGranted, kBytes);
    RecordWriter writer(record);
    writer.putI32(kRequestKey, granted.requestKey);
    writer.putU8(kKind, granted.kind);
    writer.putU32(kMediaAddress, granted.mediaAddress);
    writer.putU16(kMediaPort, granted.mediaPort);
    return record;
}

SendingGranted readSendingGranted(std::span<const std::uint8_t> record) {
    using namespace sending_granted;
    const RecordReader reader(record);
    return {reader.getI32(kRequestKey), reader.getU8(kKind), reader.getU32(kMediaAddress),
            reader.getU16(kMediaPort)};
}

MicRecord buildMicRequestAnswer(const MicRequestAnswer& answer) {
    using namespace mic_request_answer;
    MicRecord record = newRecord(cmd::kMicRequestAnswer, kBytes);
    RecordWriter writer(record);
    writer.putI32(kRequestKey, answer.requestKey);
    writer.putI32(kResult, answer.result);
    return record;
}

MicRequestAnswer readMicRequestAnswer(std::span<const std::uint8_t> record) {
    using namespace mic_request_answer;
    const RecordReader reader(record);
    // Key and result are both read as int32 and filled by position, so the key must stay first.
    return {reader.getI32(kRequestKey), reader.getI32(kResult)};
}

// The force-off and put-on answers hold a four-byte result, the add-time and reorder answers a
// single byte, so each reader must use the getter of the same width as its builder.
MicRecord buildForceOffMicAnswer(std::int32_t result) {
    using namespace force_off_mic_answer;
    return resultI32(cmd::kForceOffMicAnswer, kResult, kBytes, result);
}

// A record that ends before the result reads as 0, which cannot be told from a 0 that was sent.
std::int32_t readForceOffMicAnswer(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(force_off_mic_answer::kResult);
}

MicRecord buildPutOnMicAnswer(std::int32_t result) {
    using namespace put_on_mic_answer;
    return resultI32(cmd::kPutOnMicAnswer, kResult, kBytes, result);
}

std::int32_t readPutOnMicAnswer(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(put_on_mic_answer::kResult);
}

// One byte limits the result to 0 to 255; a negative code does not fit, unlike in the int32
// answers.
MicRecord buildAddMicTimeAnswer(std::uint8_t result) {
    using namespace add_mic_time_answer;
    return resultU8(cmd::kAddMicTimeAnswer, kResult, kBytes, result);
}

std::uint8_t readAddMicTimeAnswer(std::span<const std::uint8_t> record) {
    return RecordReader(record).getU8(add_mic_time_answer::kResult);
}

MicRecord buildReorderMicQueueAnswer(std::uint8_t result) {
    using namespace reorder_mic_queue_answer;
    return resultU8(cmd::kReorderMicQueueAnswer, kResult, kBytes, result);
}

std::uint8_t readReorderMicQueueAnswer(std::span<const std::uint8_t> record) {
    return RecordReader(record).getU8(reorder_mic_queue_answer::kResult);
}

}  // namespace kiv
