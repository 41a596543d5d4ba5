/*
 * Converts the member information record between its bytes and a struct, cleaning the nickname on
 * the way in, so decoding and encoding again may not restore the same name.
 */
#include "protocol/MemberInfo.h"

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"

namespace kiv {

MemberInfo MemberInfo::decode(std::span<const std::uint8_t> bytes) {
    const RecordReader reader(bytes);
    MemberInfo info;
    info.userId = reader.getI32(kUserId);
    info.nickname = stripAngleBrackets(reader.getSs(kNickname, kNicknameMax));
    info.sex = reader.getI16(kSex);
    info.age = reader.getI16(kAge);
    info.levelText = reader.getSs(kLevelText, kLevelTextMax);
    info.notPublic = reader.getI16(kNotPublic) != 0;
    return info;
}

// Bytes 35 to 36 and 41 to 44 belong to no field and keep what the caller's buffer held.
void MemberInfo::encodeInto(std::span<std::uint8_t> bytes) const {
    RecordWriter writer(bytes);
    writer.putI32(kUserId, userId);
    writer.putSs(kNickname, kNicknameMax, nickname);
    writer.putI16(kSex, sex);
    writer.putI16(kAge, age);
    writer.putSs(kLevelText, kLevelTextMax, levelText);
    writer.putI16(kNotPublic, notPublic ? 1 : 0);
}

}  // namespace kiv
