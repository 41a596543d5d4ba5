/*
 * Tests account storage against a database held in memory: creating users, checking and changing
 * passwords, editing profiles, and moving coins and score. The schema is migrated first, then a
 * user is created and the returned id is used for later calls. Passwords are passed as MD5 hex
 * digests, never as plain text where success is expected. Refusals show up as an empty optional,
 * false or an outcome value, and several tests read the user again to see what was really stored.
 */
#include "server/Accounts.h"

#include <gtest/gtest.h>

#include "foundation/Md5.h"
#include "server/ServerSchema.h"

namespace kiv {
namespace {

class AccountsTest : public ::testing::Test {
protected:
    // Runs after both members are built, so constructing the accounts object must not need the
    // tables yet. GoogleTest makes a new fixture for each test, which gives every test an empty
    // database and ids that start over.
    AccountsTest() { db_.migrate(serverSchemaSteps()); }

    // Takes the value of the optional directly, so a refused creation ends the test with an
    // exception instead of passing on a bad id.
    std::int32_t createUser(const std::string& nickname, std::string_view password = "secret") {
        UserProfile profile;
        profile.nickname = nickname;
        return accounts_.create(profile, md5Hex(password)).value();
    }

    // Must stay above the accounts object, which is constructed from it and destroyed before it.
    Database db_{":memory:"};
    Accounts accounts_{db_};
};

TEST_F(AccountsTest, CreateAssignsConsecutiveIdsFrom10001) {
    EXPECT_EQ(createUser("甲"), 10001);
    EXPECT_EQ(createUser("乙"), 10002);
    EXPECT_EQ(accounts_.count(), 2);
}

// A nickname of blanks counts as missing. The digest must have the expected form: the last case
// has 32 hex digits but is refused for its capitals. The final count shows that no refused call
// left a row behind.
TEST_F(AccountsTest, CreateRefusesIncompleteRecords) {
    UserProfile blank;
    blank.nickname = "  ";
    UserProfile named;
    named.nickname = "小明";
    EXPECT_FALSE(accounts_.create(blank, md5Hex("x")));
    EXPECT_FALSE(accounts_.create(named, ""));
    EXPECT_FALSE(accounts_.create(named, "plain password"));
    EXPECT_FALSE(accounts_.create(named, "0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_EQ(accounts_.count(), 0);
}

TEST_F(AccountsTest, FindReturnsTheStoredProfileAndNewUserStanding) {
    // Values are given by position, so inserting or reordering a profile field would shift them
    // all.
    UserProfile profile{"小红", 3, 1, 25, "中国", "上海", "021-1", "138", "a@b.c", "12345", "你好"};
    const std::int32_t id = accounts_.create(profile, md5Hex("pw")).value();
    const auto user = accounts_.find(id);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->profile.nickname, "小红");
    EXPECT_EQ(user->profile.headPicture, 3);
    EXPECT_EQ(user->profile.sex, 1);
    EXPECT_EQ(user->profile.age, 25);
    EXPECT_EQ(user->profile.province, "上海");
    EXPECT_EQ(user->profile.qq, "12345");
    EXPECT_EQ(user->profile.introduction, "你好");
    EXPECT_EQ(user->standing.userType, 2);
    EXPECT_EQ(user->coins, 0);
    EXPECT_FALSE(user->blocked);
    EXPECT_FALSE(accounts_.find(id + 1));
}

TEST_F(AccountsTest, VerifiesTheRightDigestOnly) {
    const std::int32_t id = createUser("甲", "demo1234");
    EXPECT_TRUE(accounts_.verifyPassword(id, md5Hex("demo1234")));
    EXPECT_FALSE(accounts_.verifyPassword(id, md5Hex("demo1235")));
    // The plain password must fail even though its digest is right, and an unknown id fails like a
    // wrong password.
    EXPECT_FALSE(accounts_.verifyPassword(id, "demo1234"));
    EXPECT_FALSE(accounts_.verifyPassword(id, ""));
    EXPECT_FALSE(accounts_.verifyPassword(id + 1, md5Hex("demo1234")));
}

TEST_F(AccountsTest, NoColumnOfTheUserRowHoldsTheDigest) {
    const std::string digest = md5Hex("demo1234");
    createUser("甲", "demo1234");
    Statement row = db_.prepare("SELECT * FROM users");
    ASSERT_TRUE(row.step());
    for (int column = 0; column < 20; ++column)
        EXPECT_EQ(row.columnText(column).find(digest), std::string::npos) << column;
}

TEST_F(AccountsTest, ChangingThePasswordNeedsTheCurrentDigest) {
    const std::int32_t id = createUser("甲", "old");
    EXPECT_FALSE(accounts_.changePassword(id, md5Hex("wrong"), md5Hex("new")));
    // The current digest is right here, so the refusal comes from the malformed new one. The old
    // password has to keep working after both refusals.
    EXPECT_FALSE(accounts_.changePassword(id, md5Hex("old"), "not a digest"));
    EXPECT_TRUE(accounts_.verifyPassword(id, md5Hex("old")));
    EXPECT_TRUE(accounts_.changePassword(id, md5Hex("old"), md5Hex("new")));
    EXPECT_TRUE(accounts_.verifyPassword(id, md5Hex("new")));
    EXPECT_FALSE(accounts_.verifyPassword(id, md5Hex("old")));
}

TEST_F(AccountsTest, ChangeProfileReplacesTheProfileOfAnExistingUser) {
    const std::int32_t id = createUser("甲");
    UserProfile changed{"新名字", 5, 1, 30, "", "", "", "", "", "", "新简介"};
    EXPECT_TRUE(accounts_.changeProfile(id, changed));
    EXPECT_EQ(accounts_.find(id)->profile.nickname, "新名字");
    EXPECT_EQ(accounts_.find(id)->profile.introduction, "新简介");
    EXPECT_FALSE(accounts_.changeProfile(id + 1, changed));
    // The user exists this time, so the refusal is due to the empty nickname, the same rule as on
    // creation.
    changed.nickname = "";
    EXPECT_FALSE(accounts_.changeProfile(id, changed));
}

TEST_F(AccountsTest, CoinsNeverGoNegativeNorBeyondTheWireLimit) {
    const std::int32_t id = createUser("甲");
    EXPECT_EQ(accounts_.creditCoins(id, 100), 100);
    EXPECT_EQ(accounts_.debitCoins(id, 30), 70);
    // One more than the balance of 70 is refused and takes nothing, since debiting exactly 70 then
    // succeeds. That success returns 0, which callers must tell apart from the empty optional of a
    // refusal.
    EXPECT_EQ(accounts_.debitCoins(id, 71), std::nullopt);
    EXPECT_EQ(accounts_.debitCoins(id, 70), 0);
    EXPECT_EQ(accounts_.debitCoins(id, 1), std::nullopt);
    // Negative amounts are refused in both directions; otherwise a credit of -5 would act as a
    // debit and a debit of -5 as a credit.
    for (std::int64_t amount : {std::int64_t{0}, std::int64_t{-5}}) {
        EXPECT_EQ(accounts_.creditCoins(id, amount), std::nullopt) << amount;
        EXPECT_EQ(accounts_.debitCoins(id, amount), std::nullopt) << amount;
    }
    // The balance is 0 at this point, so the credit lands exactly on the limit. One coin more is
    // refused and leaves the balance as it was.
    EXPECT_EQ(accounts_.creditCoins(id, Accounts::kMaxBalance), Accounts::kMaxBalance);
    EXPECT_EQ(accounts_.creditCoins(id, 1), std::nullopt);
    EXPECT_EQ(accounts_.find(id)->coins, Accounts::kMaxBalance);
    EXPECT_EQ(accounts_.creditCoins(id + 1, 5), std::nullopt);
}

TEST_F(AccountsTest, ExchangeTurnsWholeTensOfScoreIntoCoins) {
    using Outcome = ScoreExchange::Outcome;
    const std::int32_t id = createUser("甲");
    ASSERT_EQ(accounts_.addScore(id, 105), 105);
    struct Case {
        std::int64_t score;
        Outcome outcome;
        std::int64_t spent;
        std::int64_t gained;
    };
    // The cases run in order on one account with 105 score, so each depends on those before it.
    // The request is rounded down to whole tens: 25 spends 20 for 2 coins. Asking for 85 when 85
    // is left is allowed, but it spends 80, and the remaining 5 makes the last request for 10
    // exceed the score.
    const Case cases[] = {
        {0, Outcome::NotPositive, 0, 0},  {-10, Outcome::NotPositive, 0, 0},
        {9, Outcome::BelowMinimum, 0, 0}, {200, Outcome::AboveScore, 0, 0},
        {25, Outcome::Exchanged, 20, 2},  // 105 -> 85 score, 2 coins
        {85, Outcome::Exchanged, 80, 8},  // 85 -> 5 score, 10 coins
        {10, Outcome::AboveScore, 0, 0},
    };
    for (const Case& c : cases) {
        const ScoreExchange result = accounts_.exchangeScore(id, c.score);
        EXPECT_EQ(result.outcome, c.outcome) << c.score;
        EXPECT_EQ(result.scoreSpent, c.spent) << c.score;
        EXPECT_EQ(result.coinsGained, c.gained) << c.score;
    }
    EXPECT_EQ(accounts_.find(id)->score, 5);
    EXPECT_EQ(accounts_.find(id)->coins, 10);
    EXPECT_EQ(accounts_.exchangeScore(id + 1, 10).outcome, Outcome::UnknownUser);
}

TEST_F(AccountsTest, StandingAndBlockedFlagAreStored) {
    const std::int32_t id = createUser("甲");
    // The rights value has its top bit set, so it checks that storing and reading do not lose or
    // change the sign bit of a 32-bit number.
    EXPECT_TRUE(accounts_.setStanding(id, {3, 6, 0x80000001u, 0x3F}));
    EXPECT_TRUE(accounts_.setBlocked(id, true));
    const auto user = accounts_.find(id);
    EXPECT_EQ(user->standing.userType, 3);
    EXPECT_EQ(user->standing.memberLevel, 6);
    EXPECT_EQ(user->standing.rights, 0x80000001u);
    EXPECT_EQ(user->standing.micRights, 0x3Fu);
    EXPECT_TRUE(user->blocked);
    EXPECT_FALSE(accounts_.setStanding(id + 1, {}));
}

}  // namespace
}  // namespace kiv
