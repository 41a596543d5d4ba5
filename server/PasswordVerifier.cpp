/*
 * Turns a secret into a salted PBKDF2-HMAC-SHA256 verifier string and later checks a secret
 * against such a string. Making one draws a fresh random salt, derives the hash and joins scheme,
 * iteration count, salt and hash with '$'. Checking splits the text, validates each field and
 * derives again with the stored salt and count. The functions share no state, so a check can run
 * on a worker thread.
 */
#include "server/PasswordVerifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kiv {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
// One SHA-256 output, so PBKDF2 computes a single block. Checking demands exactly this length, so
// changing it invalidates every stored verifier.
constexpr std::size_t kHashBytes = 32;
// Bounds a verifier read from the database may claim, so that a damaged row cannot stall a
// login for minutes.
constexpr int kMaxIterations = 10000000;
constexpr std::string_view kHexDigits = "0123456789abcdef";

using Bytes = std::vector<unsigned char>;

std::string toHex(const Bytes& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

// Accepts lower-case digits only. Empty text gives an empty vector, not a failure, so callers that
// need bytes must test for that.
std::optional<Bytes> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::size_t high = kHexDigits.find(hex[i]);
        const std::size_t low = kHexDigits.find(hex[i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        // The shift binds tighter than the or: "3f" gives 3 * 16 + 15 = 63.
        bytes.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return bytes;
}

Bytes derive(std::string_view secret, const Bytes& salt, int iterations) {
    Bytes hash(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(hash.size()), hash.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return hash;
}

// Splits "a$b$c$d" into exactly four fields.
std::optional<std::array<std::string_view, 4>> splitFields(std::string_view text) {
    std::array<std::string_view, 4> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The last field takes all that is left, so "a$b$c$d$e" yields "d$e" as its fourth field,
        // which fromHex then rejects. Fewer than three '$' end in npos.
        const std::size_t end = i + 1 < fields.size() ? text.find('$') : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        fields[i] = text.substr(0, end);
        // The last field has no separator behind it; removing one character more would run past
        // the end of the view.
        text.remove_prefix(end == text.size() ? end : end + 1);
    }
    return fields;
}

std::optional<int> parseIterations(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "1000x" parses as 1000 and only
    // the end test rejects it. A number too large for int comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < kMinPbkdf2Iterations ||
        value > kMaxIterations)
        return std::nullopt;
    return value;
}

}  // namespace

std::string makePasswordVerifier(std::string_view secret, int iterations) {
    if (iterations < kMinPbkdf2Iterations || iterations > kMaxIterations)
        throw std::invalid_argument("password hashing work out of bounds");
    Bytes salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a salt");
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + toHex(salt) + "$" +
           toHex(derive(secret, salt, iterations));
}

bool checkPasswordVerifier(std::string_view verifier, std::string_view secret) {
    const auto fields = splitFields(verifier);
    if (!fields || (*fields)[0] != kScheme) return false;
    const auto iterations = parseIterations((*fields)[1]);
    const auto salt = fromHex((*fields)[2]);
    const auto expected = fromHex((*fields)[3]);
    // All fields are judged before the slow derivation, so a malformed verifier costs no hashing.
    // The length test also keeps the comparison below from reading past a short stored hash.
    if (!iterations || !salt || salt->empty() || !expected || expected->size() != kHashBytes)
        return false;
    const Bytes actual = derive(secret, *salt, *iterations);
    return CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

bool isPasswordDigest(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of(kHexDigits) == std::string_view::npos;
}

}  // namespace kiv
