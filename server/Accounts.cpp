/*
 * Reads and changes user rows with SQL statements, applying the rules for ids, passwords and
 * balances on the way. Where arguments are checked, this happens before the database is touched;
 * conditions on the stored row sit in the WHERE clause. Updates end in RETURNING, so a result row
 * means that the change was made. Passwords come in as digests and are stored as verifiers, which
 * have queries of their own and never become part of a User.
 */
#include "server/Accounts.h"

#include "server/PasswordVerifier.h"

namespace kiv {
namespace {

// readUser takes these columns by position, 0 for id to 18 for blocked, so a change of order here
// must be made there too. The password verifier is left out.
constexpr std::string_view kUserColumns =
    "id, nickname, head_picture, sex, age, country, province, phone, mobile, email, qq, "
    "introduction, user_type, member_level, rights, mic_rights, coins, score, blocked";

// An empty text counts as blank too, since no character outside the four listed is found in it.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Fills ?2 to ?12 in both the INSERT of create and the UPDATE of changeProfile, which therefore
// have to number the profile fields alike. The id at ?1 and anything from ?13 on are bound by the
// caller.
void bindProfile(Statement& statement, const UserProfile& profile) {
    statement.bind(2, profile.nickname)
        .bind(3, profile.headPicture)
        .bind(4, profile.sex)
        .bind(5, profile.age)
        .bind(6, profile.country)
        .bind(7, profile.province)
        .bind(8, profile.phone)
        .bind(9, profile.mobile)
        .bind(10, profile.email)
        .bind(11, profile.qq)
        .bind(12, profile.introduction);
}

User readUser(const Statement& row) {
    User user;
    user.id = static_cast<std::int32_t>(row.columnInt(0));
    UserProfile& profile = user.profile;
    profile.nickname = row.columnText(1);
    profile.headPicture = static_cast<int>(row.columnInt(2));
    profile.sex = static_cast<int>(row.columnInt(3));
    profile.age = static_cast<int>(row.columnInt(4));
    profile.country = row.columnText(5);
    profile.province = row.columnText(6);
    profile.phone = row.columnText(7);
    profile.mobile = row.columnText(8);
    profile.email = row.columnText(9);
    profile.qq = row.columnText(10);
    profile.introduction = row.columnText(11);
    user.standing.userType = static_cast<int>(row.columnInt(12));
    user.standing.memberLevel = static_cast<int>(row.columnInt(13));
    user.standing.rights = static_cast<std::uint32_t>(row.columnInt(14));
    user.standing.micRights = static_cast<std::uint32_t>(row.columnInt(15));
    user.coins = row.columnInt(16);
    user.score = row.columnInt(17);
    user.blocked = row.columnInt(18) != 0;
    return user;
}

}  // namespace

// Checks before hashing, so a bad nickname or digest costs no rounds of the slow hash. The other
// overload checks again because it can be called directly.
std::optional<std::int32_t> Accounts::create(const UserProfile& profile,
                                             std::string_view passwordDigest) {
    if (isBlank(profile.nickname) || !isPasswordDigest(passwordDigest)) return std::nullopt;
    return create(profile, passwordDigest,
                  makePasswordVerifier(passwordDigest, verifierIterations_));
}

// The digest is only checked for its form; the verifier is what gets stored, and the caller
// vouches that it was made of this digest.
std::optional<std::int32_t> Accounts::create(const UserProfile& profile,
                                             std::string_view passwordDigest,
                                             std::string_view verifier) {
    if (isBlank(profile.nickname) || !isPasswordDigest(passwordDigest)) return std::nullopt;
    // One statement picks the id and inserts, so two registrations cannot take the same id.
    Statement insert = db_.prepare(
        "INSERT INTO users (id, nickname, head_picture, sex, age, country, province, phone, "
        "mobile, email, qq, introduction, password_verifier, user_type, member_level, rights, "
        "mic_rights) "
        "SELECT max(?1, coalesce(max(id) + 1, ?1)), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
        "?13, ?14, ?15, ?16, ?17 FROM users RETURNING id");
    // With no users the aggregate still gives one row, and the id is 10001. A highest id of 10007
    // gives 10008, and one of 500 gives 10001, as the outer max keeps new ids from falling below
    // kFirstUserId.
    insert.bind(1, kFirstUserId);
    bindProfile(insert, profile);
    insert.bind(13, verifier)
        .bind(14, kNewUserStanding.userType)
        .bind(15, kNewUserStanding.memberLevel)
        .bind(16, kNewUserStanding.rights)
        .bind(17, kNewUserStanding.micRights);
    const auto id = insert.singleInt();
    if (!id) return std::nullopt;
    return static_cast<std::int32_t>(*id);
}

std::optional<User> Accounts::find(std::int32_t id) {
    Statement query =
        db_.prepare("SELECT " + std::string(kUserColumns) + " FROM users WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return readUser(query);
}

std::int64_t Accounts::count() {
    Statement query = db_.prepare("SELECT count(*) FROM users");
    return query.singleInt().value_or(0);
}

std::optional<std::string> Accounts::passwordVerifier(std::int32_t id) {
    Statement query = db_.prepare("SELECT password_verifier FROM users WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return query.columnText(0);
}

bool Accounts::setPasswordVerifier(std::int32_t id, std::string_view verifier) {
    Statement update =
        db_.prepare("UPDATE users SET password_verifier = ?2 WHERE id = ?1 RETURNING id");
    update.bind(1, id).bind(2, verifier);
    return update.singleInt().has_value();
}

bool Accounts::verifyPassword(std::int32_t id, std::string_view passwordDigest) {
    Statement query = db_.prepare("SELECT password_verifier FROM users WHERE id = ?1");
    query.bind(1, id);
    return query.step() && checkPasswordVerifier(query.columnText(0), passwordDigest);
}

bool Accounts::changeProfile(std::int32_t id, const UserProfile& profile) {
    if (isBlank(profile.nickname)) return false;
    Statement update = db_.prepare(
        "UPDATE users SET nickname = ?2, head_picture = ?3, sex = ?4, age = ?5, country = ?6, "
        "province = ?7, phone = ?8, mobile = ?9, email = ?10, qq = ?11, introduction = ?12 "
        "WHERE id = ?1 RETURNING id");
    update.bind(1, id);
    bindProfile(update, profile);
    return update.singleInt().has_value();
}

bool Accounts::changePassword(std::int32_t id, std::string_view currentDigest,
                              std::string_view newDigest) {
    // The form of the new digest is tested first, as that is far cheaper than verifying the
    // current one. A wrong current digest and an unknown id both give false.
    if (!isPasswordDigest(newDigest) || !verifyPassword(id, currentDigest)) return false;
    Statement update =
        db_.prepare("UPDATE users SET password_verifier = ?2 WHERE id = ?1 RETURNING id");
    update.bind(1, id).bind(2, makePasswordVerifier(newDigest, verifierIterations_));
    return update.singleInt().has_value();
}

bool Accounts::setStanding(std::int32_t id, const UserStanding& standing) {
    Statement update = db_.prepare(
        "UPDATE users SET user_type = ?2, member_level = ?3, rights = ?4, mic_rights = ?5 "
        "WHERE id = ?1 RETURNING id");
    update.bind(1, id)
        .bind(2, standing.userType)
        .bind(3, standing.memberLevel)
        .bind(4, standing.rights)
        .bind(5, standing.micRights);
    return update.singleInt().has_value();
}

bool Accounts::setBlocked(std::int32_t id, bool blocked) {
    Statement update = db_.prepare("UPDATE users SET blocked = ?2 WHERE id = ?1 RETURNING id");
    update.bind(1, id).bind(2, blocked ? 1 : 0);
    return update.singleInt().has_value();
}

std::optional<std::int64_t> Accounts::creditCoins(std::int32_t id, std::int64_t amount) {
    if (amount <= 0 || amount > kMaxBalance) return std::nullopt;
    // The limit is tested within the UPDATE as coins against the maximum less the amount: with
    // 2147483600 coins, 47 more are accepted and 48 are refused. An unknown user yields no row
    // either, so the caller sees the same nullopt.
    Statement update = db_.prepare(
        "UPDATE users SET coins = coins + ?2 WHERE id = ?1 AND coins <= ?3 - ?2 RETURNING coins");
    update.bind(1, id).bind(2, amount).bind(3, kMaxBalance);
    return update.singleInt();
}

std::optional<std::int64_t> Accounts::debitCoins(std::int32_t id, std::int64_t amount) {
    if (amount <= 0) return std::nullopt;
    // The amount needs no upper bound beforehand, because one above the balance fails the WHERE
    // test. Debiting 50 from 50 returns a balance of 0, which is a success, unlike nullopt.
    Statement update = db_.prepare(
        "UPDATE users SET coins = coins - ?2 WHERE id = ?1 AND coins >= ?2 RETURNING coins");
    update.bind(1, id).bind(2, amount);
    return update.singleInt();
}

std::optional<std::int64_t> Accounts::addScore(std::int32_t id, std::int64_t amount) {
    if (amount <= 0 || amount > kMaxBalance) return std::nullopt;
    Statement update = db_.prepare(
        "UPDATE users SET score = score + ?2 WHERE id = ?1 AND score <= ?3 - ?2 RETURNING score");
    update.bind(1, id).bind(2, amount).bind(3, kMaxBalance);
    return update.singleInt();
}

ScoreExchange Accounts::exchangeScore(std::int32_t id, std::int64_t score) {
    using Outcome = ScoreExchange::Outcome;
    if (score <= 0) return {Outcome::NotPositive, 0, 0};
    if (score < kMinimumExchangeScore) return {Outcome::BelowMinimum, 0, 0};
    // Looked up only to tell an unknown user from a refused exchange; the balances read here are
    // not used.
    const auto user = find(id);
    if (!user) return {Outcome::UnknownUser, 0, 0};
    // Integer division drops the remainder: 57 gives 5 coins for 50 score. The UPDATE tests the
    // 50, not the 57, so a user with a score of 52 can make this request.
    const std::int64_t coins = score / kScorePerCoin;
    const std::int64_t spent = coins * kScorePerCoin;
    // The balance checks sit in the statement itself, so a concurrent change cannot overdraw.
    Statement update = db_.prepare(
        "UPDATE users SET score = score - ?2, coins = coins + ?3 "
        "WHERE id = ?1 AND score >= ?2 AND coins <= ?4 - ?3 RETURNING id");
    update.bind(1, id).bind(2, spent).bind(3, coins).bind(4, kMaxBalance);
    // Also reached when the coins gained would pass kMaxBalance, as both tests share one WHERE
    // clause.
    if (!update.singleInt()) return {Outcome::AboveScore, 0, 0};
    return {Outcome::Exchanged, spent, coins};
}

}  // namespace kiv
