#include "server/MemberInfoAnswer.h"

#include "foundation/WireRecord.h"
#include "room/MemberInfo.h"
#include "room/MemberRecord.h"
#include "server/texts.h"
#include "transport/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

constexpr std::size_t kInfoRecord = 20;
constexpr std::size_t kNickname = 4;
constexpr std::size_t kSex = 37;
constexpr std::size_t kAge = 39;
constexpr std::size_t kLevelText = 45;
constexpr std::size_t kLevelTextMax = 10;

std::string_view levelName(int userType) {
    if (userType <= MemberRecord::kGuest) return kLevelGuest;
    return userType == MemberRecord::kRegistered ? kLevelRegistered : kLevelVip;
}

}  // namespace

std::vector<std::uint8_t> buildMemberInfoAnswer(const User& user) {
    std::vector<std::uint8_t> record =
        newRecord(cmd::kMemberInfoAnswer, kInfoRecord + MemberInfo::kBytes);
    RecordWriter writer(record);
    writer.putI32(kInfoRecord, user.id);
    writer.putSs(kInfoRecord + kNickname, MemberRecord::kNicknameMax, user.profile.nickname);
    writer.putI16(kInfoRecord + kSex, static_cast<std::int16_t>(user.profile.sex));
    writer.putI16(kInfoRecord + kAge, static_cast<std::int16_t>(user.profile.age));
    writer.putSs(kInfoRecord + kLevelText, kLevelTextMax, levelName(user.standing.userType));
    return record;
}

}  // namespace kiv
