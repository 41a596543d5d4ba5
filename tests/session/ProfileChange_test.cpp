/*
 * Takes a profile change from the typed form to the server's answer. confirm checks the passwords
 * against the digest in the user record and either returns an error text or hands a request to the
 * send callback, which logs it here. answered then takes the result code, and 0 stores the
 * nickname that was sent in the same user record.
 */
#include "session/ProfileChange.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

const std::string kDigest123456 = "e10adc3949ba59abbe56e057f20f883e";  // MD5 of "123456"
const std::string kDigestAbc = "900150983cd24fb0d6963f7d28e17f72";     // MD5 of "abc"

// The callback captures this and change works on the user member, so a Profile is used where it
// was built and not copied. user and sent come before change because change depends on them.
struct Profile {
    Profile() : change(user, [this](const ProfileRequest& r) { sent.push_back(r); }) {
        user.userId = 7;
        user.nickname = "old";
        user.passwordDigest = kDigest123456;
        user.entryKey = 3;
        user.sessionKey = 500;
        user.sessionWord = 6;
    }
    OwnUserRecord user;
    std::vector<ProfileRequest> sent;
    ProfileChange change;
};

TEST(ProfileChange, ANicknameOnlyChangeSendsAnEmptyNewDigest) {
    Profile p;
    EXPECT_EQ(p.change.confirm("new", "", "", ""), std::nullopt);
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent[0].nickname, "new");
    // No password was typed, so the current digest comes from the user record, and the empty new
    // digest marks the password as unchanged.
    EXPECT_EQ(p.sent[0].currentDigest, kDigest123456);
    EXPECT_EQ(p.sent[0].newDigest, "");
    EXPECT_EQ(p.sent[0].identity.userId, 7);
    EXPECT_EQ(p.sent[0].identity.entryKey, 3);
    EXPECT_EQ(p.sent[0].identity.sessionKey, 500);
    EXPECT_EQ(p.sent[0].identity.sessionWord, 6);
}

TEST(ProfileChange, WrongPasswordsSendNothing) {
    // The last case shows that a right old password with two empty new ones is refused, although
    // the new ones match.
    const struct {
        const char* oldPassword;
        const char* newPassword;
        const char* confirmation;
        const char* error;
    } cases[] = {
        {"wrong", "abc", "abc", "旧登录密码输入错误!"},
        {"123456", "abc", "abd", "新登录密码输入错误!"},
        {"123456", "", "", "新登录密码输入错误!"},
    };
    for (const auto& c : cases) {
        Profile p;
        EXPECT_EQ(p.change.confirm("n", c.oldPassword, c.newPassword, c.confirmation),
                  std::optional<std::string_view>(c.error))
            << c.oldPassword << "/" << c.newPassword;
        EXPECT_TRUE(p.sent.empty());
    }
}

TEST(ProfileChange, APasswordChangeIsAlwaysConfirmedWithTheLoginPassword) {
    Profile p;
    EXPECT_EQ(p.change.confirm("n", "123456", "abc", "abc"), std::nullopt);
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent[0].newDigest, kDigestAbc);
    const auto outcome = p.change.answered(0);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.text, "修改个人信息成功!");
    // A successful change leaves the digest in the record alone. The next change in this session
    // is therefore still checked against "123456", and "abc" is refused below.
    EXPECT_EQ(p.user.passwordDigest, kDigest123456);

    EXPECT_EQ(p.change.confirm("n", "abc", "x", "x"),
              std::optional<std::string_view>("旧登录密码输入错误!"));
    EXPECT_EQ(p.change.confirm("n", "123456", "x", "x"), std::nullopt);
    EXPECT_EQ(p.sent.size(), 2u);
}

TEST(ProfileChange, TheAnswerStoresTheSentNicknameOnlyOnSuccess) {
    Profile p;
    p.change.confirm("张三的一个非常非常长的昵称超过了三十个字节的长度", "", "", "");
    const auto refused = p.change.answered(1);
    EXPECT_FALSE(refused.changed);
    EXPECT_EQ(refused.text, "修改个人信息失败!");
    EXPECT_EQ(p.user.nickname, "old");
    // The refusal did not discard the sent nickname, so a later success can still store it. Its 24
    // characters take 48 GBK bytes and are cut to 15 characters.
    EXPECT_TRUE(p.change.answered(0).changed);
    EXPECT_EQ(p.user.nickname, "张三的一个非常非常长的昵称超过");  // 30 GBK bytes
}

}  // namespace
}  // namespace kiv
