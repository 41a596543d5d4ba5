#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/Database.h"
#include "server/PasswordVerifier.h"

namespace kiv {

// What a user fills in at registration and may change later.
struct UserProfile {
    std::string nickname;
    int headPicture = 0;
    int sex = 0;  // 0 male, 1 female
    int age = 0;
    std::string country;
    std::string province;
    std::string phone;
    std::string mobile;
    std::string email;
    std::string qq;
    std::string introduction;
};

// Standing and money of a user; user type 1 is a guest, 2 registered, higher values members.
struct UserStanding {
    int userType = 2;
    int memberLevel = 0;
    std::uint32_t rights = 0;     // right n is bit n
    std::uint32_t micRights = 0;  // bit k - 1 allows mic kind k
};

struct User {
    std::int32_t id = 0;
    UserProfile profile;
    UserStanding standing;
    std::int64_t coins = 0;
    std::int64_t score = 0;
    bool blocked = false;
};

struct ScoreExchange {
    enum class Outcome { Exchanged, NotPositive, BelowMinimum, AboveScore, UnknownUser };
    Outcome outcome = Outcome::UnknownUser;
    std::int64_t scoreSpent = 0;
    std::int64_t coinsGained = 0;
};

// The user accounts. Passwords arrive as the MD5 hex digest the client sends and are kept only
// as a salted slow hash of that digest.
class Accounts {
public:
    static constexpr std::int32_t kFirstUserId = 10001;
    static constexpr std::int64_t kScorePerCoin = 10;
    static constexpr std::int64_t kMinimumExchangeScore = kScorePerCoin;
    // Balances travel as int32 on the wire, so no balance may grow beyond it.
    static constexpr std::int64_t kMaxBalance = 2147483647;
    static constexpr UserStanding kNewUserStanding{2, 0, 0, 0x1F};

    // New verifiers cost `verifierIterations` rounds of the slow hash.
    explicit Accounts(Database& db, int verifierIterations = kPbkdf2Iterations)
        : db_(db), verifierIterations_(verifierIterations) {}
    int verifierIterations() const { return verifierIterations_; }

    // A new registered user with the next free id; nullopt when the nickname is blank or the
    // digest is not 32 lower-case hex digits.
    std::optional<std::int32_t> create(const UserProfile& profile, std::string_view passwordDigest);
    // The same with a verifier made beforehand (off the loop thread), from the digest it was
    // made of; nullopt as above.
    std::optional<std::int32_t> create(const UserProfile& profile, std::string_view passwordDigest,
                                       std::string_view verifier);
    std::optional<User> find(std::int32_t id);
    // The stored verifier, so that a worker can check a digest against it; nullopt for an
    // unknown user.
    std::optional<std::string> passwordVerifier(std::int32_t id);
    bool setPasswordVerifier(std::int32_t id, std::string_view verifier);
    std::int64_t count();

    bool verifyPassword(std::int32_t id, std::string_view passwordDigest);
    bool changeProfile(std::int32_t id, const UserProfile& profile);
    // Needs the current digest; false when it is wrong or the new one is malformed.
    bool changePassword(std::int32_t id, std::string_view currentDigest,
                        std::string_view newDigest);
    bool setStanding(std::int32_t id, const UserStanding& standing);
    bool setBlocked(std::int32_t id, bool blocked);

    // The new balance, or nullopt for an unknown user, an amount that is not positive, a debit
    // beyond the balance or a credit beyond kMaxBalance.
    std::optional<std::int64_t> creditCoins(std::int32_t id, std::int64_t amount);
    std::optional<std::int64_t> debitCoins(std::int32_t id, std::int64_t amount);
    std::optional<std::int64_t> addScore(std::int32_t id, std::int64_t amount);

    // Turns score into coins at kScorePerCoin; only whole coins are bought, so the score spent
    // is rounded down to a multiple of kScorePerCoin.
    ScoreExchange exchangeScore(std::int32_t id, std::int64_t score);

private:
    Database& db_;
    int verifierIterations_;
};

}  // namespace kiv
