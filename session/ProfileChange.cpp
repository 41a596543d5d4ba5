/*
 * Checks a profile change, sends it and applies the result. confirm returns an error text or goes
 * through send, which keeps the nickname that answered needs later.
 */
#include "session/ProfileChange.h"

#include "foundation/Md5.h"
#include "foundation/TextUtils.h"
#include "session/texts.h"

namespace kiv {

std::optional<std::string_view> ProfileChange::confirm(std::string_view nickname,
                                                       std::string_view oldPassword,
                                                       std::string_view newPassword,
                                                       std::string_view confirmation) {
    // Without an old password the two new password texts are not looked at, and the empty digest
    // goes out.
    if (oldPassword.empty()) {
        send(nickname, {});
        return std::nullopt;
    }
    if (md5Hex(oldPassword) != user_.passwordDigest) return kOldPasswordWrong;
    if (newPassword.empty() || newPassword != confirmation) return kNewPasswordWrong;
    send(nickname, md5Hex(newPassword));
    return std::nullopt;
}

void ProfileChange::send(std::string_view nickname, std::string newDigest) {
    ProfileRequest request;
    request.identity.userId = user_.userId;
    request.identity.entryKey = user_.entryKey;
    request.identity.sessionKey = user_.sessionKey;
    request.identity.sessionWord = user_.sessionWord;
    request.nickname = std::string(nickname);
    request.currentDigest = user_.passwordDigest;
    request.newDigest = std::move(newDigest);
    // answered gets only a result code, so the nickname waits here; another send before the answer
    // replaces it.
    sentNickname_ = request.nickname;
    send_(request);
}

ProfileChange::Outcome ProfileChange::answered(std::int32_t result) {
    if (result != 0) return {false, kProfileNotChanged};
    // The record takes the nickname limited to kNicknameMax, while the request carried it whole.
    user_.nickname = cutDoubleByteText(sentNickname_, OwnUserRecord::kNicknameMax);
    return {true, kProfileChanged};
}

}  // namespace kiv
