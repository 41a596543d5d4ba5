/*
 * Writes and reads the session identity at the front of hall and room records. The two layouts use
 * the same constant names for different offsets, so each function opens just one of the
 * namespaces: kUserId is 12 in a hall header and 8 in a room header. The readers do not check the
 * magic or the command code, so the caller must already know which kind of record it holds.
 */
#include "protocol/MessageHeaders.h"

#include "transport/MessageEnvelope.h"

namespace kiv {

// The record behind the writer needs room for 22 bytes. roomId is not sent.
void writeHallHeader(RecordWriter& writer, std::int32_t code, const SessionIdentity& identity) {
    using namespace hall_header;
    writer.putI32(kMagicOffset, kMessageMagic);
    writer.putI32(kCommandOffset, code);
    writer.putI32(kEntryKey, identity.entryKey);
    writer.putI32(kUserId, identity.userId);
    writer.putI32(kSessionKey, identity.sessionKey);
    writer.putI16(kSessionWord, identity.sessionWord);
}

void writeRoomHeader(RecordWriter& writer, std::int32_t code, const SessionIdentity& identity) {
    using namespace room_header;
    writer.putI32(kMagicOffset, kMessageMagic);
    writer.putI32(kCommandOffset, code);
    writer.putI32(kUserId, identity.userId);
    writer.putI32(kRoomId, identity.roomId);
    writer.putI32(kEntryKey, identity.entryKey);
    writer.putI32(kSessionKey, identity.sessionKey);
    writer.putI16(kSessionWord, identity.sessionWord);
}

// The hall header has no room id, so roomId stays 0.
SessionIdentity readHallHeader(std::span<const std::uint8_t> record) {
    using namespace hall_header;
    const RecordReader reader(record);
    SessionIdentity identity;
    identity.entryKey = reader.getI32(kEntryKey);
    identity.userId = reader.getI32(kUserId);
    identity.sessionKey = reader.getI32(kSessionKey);
    identity.sessionWord = reader.getI16(kSessionWord);
    return identity;
}

SessionIdentity readRoomHeader(std::span<const std::uint8_t> record) {
    using namespace room_header;
    const RecordReader reader(record);
    SessionIdentity identity;
    identity.userId = reader.getI32(kUserId);
    identity.roomId = reader.getI32(kRoomId);
    identity.entryKey = reader.getI32(kEntryKey);
    identity.sessionKey = reader.getI32(kSessionKey);
    identity.sessionWord = reader.getI16(kSessionWord);
    return identity;
}

}  // namespace kiv
