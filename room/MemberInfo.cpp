/*
 * Decodes a member's information record from fixed byte offsets and words the sex for display.
 */
#include "room/MemberInfo.h"

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "room/texts.h"

namespace kiv {

MemberInfo MemberInfo::decode(std::span<const std::uint8_t> bytes) {
    const RecordReader reader(bytes);
    MemberInfo info;
    info.userId = reader.getI32(0);
    info.nickname = stripAngleBrackets(reader.getSs(4, 30));
    info.sex = reader.getI16(37);
    info.age = reader.getI16(39);
    info.levelText = reader.getSs(45, 10);
    info.notPublic = reader.getI16(56) != 0;
    return info;
}

// Any nonzero value reads as female; a record too short to hold the field reads zero and shows
// male.
std::string MemberInfo::sexText() const {
    return std::string(sex == 0 ? kMale : kFemale);
}

}  // namespace kiv
