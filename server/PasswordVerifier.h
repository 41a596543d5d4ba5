#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Work factor of new verifiers. Each verifier carries its own count, so raising this later
// leaves old verifiers valid.
inline constexpr int kPbkdf2Iterations = 100000;
// The least work a verifier may claim: below it a stored row counts as damaged.
inline constexpr int kMinPbkdf2Iterations = 1000;

// A salted slow hash of a secret (a user's password digest or a room password), written
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". The secret itself is never kept.
std::string makePasswordVerifier(std::string_view secret, int iterations = kPbkdf2Iterations);

// Constant-time check of a secret against a verifier; a malformed verifier matches nothing.
bool checkPasswordVerifier(std::string_view verifier, std::string_view secret);

// True for the 32 lower-case hexadecimal digits of an MD5 digest.
bool isPasswordDigest(std::string_view text);

}  // namespace kiv
