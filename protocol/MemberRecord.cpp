/*
 * Turns a room member's 122-byte record into fields and back without losing the bytes that have no
 * field. decode first copies the input into raw and then reads the fields from that copy; encode
 * lays raw down again and writes the fields over it. fromMessage is decode plus a cleaned
 * nickname. A changed field reaches the bytes through encode, as these methods leave raw as
 * received.
 */
#include "protocol/MemberRecord.h"

#include <algorithm>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"

namespace kiv {

MemberRecord MemberRecord::decode(std::span<const std::uint8_t> bytes) {
    MemberRecord record;
    // first() must not be asked for more bytes than the span has, and raw has room for kBytes.
    // With 50 bytes in, 50 are copied and the other 72 stay zero; with 130, the last 8 are
    // dropped.
    const auto whole = bytes.first(std::min(bytes.size(), kBytes));
    std::copy(whole.begin(), whole.end(), record.raw.begin());
    const RecordReader reader(record.raw);
    record.userId = reader.getI32(kUserId);
    record.nickname = reader.getSs(kNickname, kNicknameMax);
    record.headPicture = reader.getI16(kHeadPicture);
    record.micState = reader.getU8(kMicState);
    record.micTimeUsedMs = reader.getI32(kMicTimeUsedMs);
    record.micTimeAllowedMs = reader.getI32(kMicTimeAllowedMs);
    record.userType = reader.getI16(kUserType);
    record.managerLevel = reader.getI16(kManagerLevel);
    record.levelTitle = reader.getSs(kLevelTitle, kShortTextMax);
    record.managePicture = reader.getSs(kManagePicture, kShortTextMax);
    record.manageColour = reader.getU32(kManageColour);
    record.manageOrder = reader.getU8(kManageOrder);
    record.levelPicture = reader.getSs(kLevelPicture, kShortTextMax);
    record.levelColour = reader.getU32(kLevelColour);
    record.levelOrder = reader.getU8(kLevelOrder);
    record.queuePosition = reader.getI16(kQueuePosition);
    record.rights = reader.getI32(kRights);
    record.micRights = reader.getI32(kMicRights);
    record.idleMicPicture = reader.getU8(kIdleMicPicture);
    // Exactly 1 counts as set: a 2 reads as false, and encode then writes 0 over it.
    record.hidden = reader.getU8(kHidden) == 1;
    record.muted = reader.getU8(kMuted) == 1;
    record.publicMicIndex = reader.getI32(kPublicMicIndex);
    record.mediaAddress = reader.getU32(kMediaAddress);
    record.mediaPort = reader.getU16(kMediaPort);
    return record;
}

MemberRecord MemberRecord::fromMessage(std::span<const std::uint8_t> bytes) {
    MemberRecord record = decode(bytes);
    // raw still holds the received name, but encode will write the cleaned one.
    record.nickname = stripAngleBrackets(record.nickname);
    return record;
}

std::array<std::uint8_t, MemberRecord::kBytes> MemberRecord::encode() const {
    std::array<std::uint8_t, kBytes> bytes{};
    RecordWriter writer(bytes);
    // Has to come first, since a later copy of raw would undo the field writes. Bytes 46 to 51
    // have no field and are carried by this copy alone.
    writer.putBytes(0, raw);
    writer.putI32(kUserId, userId);
    writer.putSs(kNickname, kNicknameMax, nickname);
    writer.putI16(kHeadPicture, headPicture);
    writer.putU8(kMicState, micState);
    writer.putI32(kMicTimeUsedMs, micTimeUsedMs);
    writer.putI32(kMicTimeAllowedMs, micTimeAllowedMs);
    writer.putI16(kUserType, userType);
    writer.putI16(kManagerLevel, managerLevel);
    writer.putSs(kLevelTitle, kShortTextMax, levelTitle);
    writer.putSs(kManagePicture, kShortTextMax, managePicture);
    writer.putU32(kManageColour, manageColour);
    writer.putU8(kManageOrder, manageOrder);
    writer.putSs(kLevelPicture, kShortTextMax, levelPicture);
    writer.putU32(kLevelColour, levelColour);
    writer.putU8(kLevelOrder, levelOrder);
    writer.putI16(kQueuePosition, queuePosition);
    writer.putI32(kRights, rights);
    writer.putI32(kMicRights, micRights);
    writer.putU8(kIdleMicPicture, idleMicPicture);
    writer.putU8(kHidden, hidden ? 1 : 0);
    writer.putU8(kMuted, muted ? 1 : 0);
    writer.putI32(kPublicMicIndex, publicMicIndex);
    writer.putU32(kMediaAddress, mediaAddress);
    writer.putU16(kMediaPort, mediaPort);
    return bytes;
}

}  // namespace kiv
