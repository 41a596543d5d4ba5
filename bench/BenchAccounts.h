#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/Md5.h"
#include "server/Database.h"
#include "server/ServerSchema.h"

namespace kiv::bench {

constexpr std::int32_t kFirstBenchUser = 100000;
constexpr std::string_view kBenchPassword = "bench";
// The production verifier costs one PBKDF2 of 100000 rounds per login, which bench_password_
// verifier measures on its own; the bench accounts carry 1000 rounds (the least a stored
// verifier may claim) so that the rest of the login path shows.
constexpr int kBenchRounds = 1000;

inline std::string cheapVerifier(std::string_view secret) {
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char hash[32];
    PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt, sizeof salt,
                      kBenchRounds, EVP_sha256(), sizeof hash, hash);
    const auto hex = [](const unsigned char* bytes, std::size_t n) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
        }
        return text;
    };
    return "pbkdf2-sha256$" + std::to_string(kBenchRounds) + "$" + hex(salt, sizeof salt) + "$" +
           hex(hash, sizeof hash);
}

// Accounts kFirstBenchUser.. with the password kBenchPassword, in a new server database.
inline void seedAccounts(const std::filesystem::path& path, int count) {
    Database db(path.string());
    db.migrate(serverSchemaSteps());
    const std::string verifier = cheapVerifier(md5Hex(kBenchPassword));
    db.prepare("BEGIN").run();
    for (int i = 0; i < count; ++i) {
        db.prepare("INSERT INTO users (id, nickname, password_verifier) VALUES (?1, ?2, ?3)")
            .bind(1, kFirstBenchUser + i)
            .bind(2, "bench" + std::to_string(i))
            .bind(3, verifier)
            .run();
    }
    db.prepare("COMMIT").run();
}

}  // namespace kiv::bench
