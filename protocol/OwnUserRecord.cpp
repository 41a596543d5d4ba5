/*
 * Turns the fixed 210-byte user record into named fields and back. decode keeps a zero-padded copy
 * of the received bytes in raw and reads the fields from that copy; encode starts from raw and
 * lays the fields over it. A decoded record can thus have a few fields changed and be sent on with
 * its unnamed bytes intact.
 */
#include "protocol/OwnUserRecord.h"

#include <algorithm>

#include "foundation/WireRecord.h"

namespace kiv {

OwnUserRecord OwnUserRecord::decode(std::span<const std::uint8_t> bytes) {
    OwnUserRecord record;
    // Input past 210 bytes is dropped, and shorter input leaves the rest of raw zero: with 100
    // bytes received, value101 and the fields behind it read 0.
    const auto whole = bytes.first(std::min(bytes.size(), kBytes));
    std::copy(whole.begin(), whole.end(), record.raw.begin());
    const RecordReader reader(record.raw);
    record.userId = reader.getI32(kUserId);
    record.nickname = reader.getSs(kNickname, kNicknameMax);
    record.passwordDigest = reader.getSs(kPasswordDigest, kDigestMax);
    record.value101 = reader.getI16(kValue101);
    record.value103 = reader.getI16(kValue103);
    record.value107 = reader.getI32(kValue107);
    record.value111 = reader.getI32(kValue111);
    record.rights = reader.getI32(kRights);
    record.micRights = reader.getI32(kMicRights);
    record.userType = reader.getI16(kUserType);
    record.memberLevel = reader.getI16(kMemberLevel);
    record.entryKey = reader.getI32(kEntryKey);
    record.sessionKey = reader.getI32(kSessionKey);
    record.sessionWord = reader.getI16(kSessionWord);
    return record;
}

std::array<std::uint8_t, OwnUserRecord::kBytes> OwnUserRecord::encode() const {
    std::array<std::uint8_t, kBytes> bytes{};
    RecordWriter writer(bytes);
    // This has to come before the field writes, or the old bytes would replace changed fields.
    writer.putBytes(0, raw);
    writer.putI32(kUserId, userId);
    writer.putSs(kNickname, kNicknameMax, nickname);
    writer.putSs(kPasswordDigest, kDigestMax, passwordDigest);
    writer.putI16(kValue101, value101);
    writer.putI16(kValue103, value103);
    writer.putI32(kValue107, value107);
    writer.putI32(kValue111, value111);
    writer.putI32(kRights, rights);
    writer.putI32(kMicRights, micRights);
    writer.putI16(kUserType, userType);
    writer.putI16(kMemberLevel, memberLevel);
    writer.putI32(kEntryKey, entryKey);
    writer.putI32(kSessionKey, sessionKey);
    writer.putI16(kSessionWord, sessionWord);
    return bytes;
}

}  // namespace kiv
