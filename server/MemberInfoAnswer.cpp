/*
 * Copies the displayable part of an account into the information record, with the account type
 * turned into a level text.
 */
#include "server/MemberInfoAnswer.h"

#include "protocol/MemberRecord.h"
#include "server/texts.h"

namespace kiv {
namespace {

std::string_view levelName(int userType) {
    // Types below the guest value count as guests too; anything higher that is not kRegistered
    // shows as VIP.
    if (userType <= MemberRecord::kGuest) return kLevelGuest;
    return userType == MemberRecord::kRegistered ? kLevelRegistered : kLevelVip;
}

}  // namespace

MemberInfo memberInfoOf(const User& user) {
    MemberInfo info;
    info.userId = user.id;
    info.nickname = user.profile.nickname;
    info.sex = static_cast<std::int16_t>(user.profile.sex);
    info.age = static_cast<std::int16_t>(user.profile.age);
    info.levelText = std::string(levelName(user.standing.userType));
    return info;
}

}  // namespace kiv
