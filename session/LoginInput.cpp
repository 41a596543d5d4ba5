/*
 * Checks what was typed at login and deletes a user's folder. checkLogin trims both texts, stops
 * at the first error and fills in the user id, password and digest only when every check has
 * passed. Both id readers end in parseSigned, but parseUserId first insists on digits.
 */
#include "session/LoginInput.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "foundation/Md5.h"
#include "foundation/TextUtils.h"
#include "session/texts.h"

namespace kiv {
namespace {

constexpr std::size_t kDigestLength = 32;

// The empty test is needed because all_of is true for an empty range.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int32_t> parseSigned(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses "12a", which from_chars would read as 12; an overflowing number sets
    // error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> parseUserId(std::string_view text) {
    if (!allDigits(text)) return std::nullopt;
    return parseSigned(text);
}

LoginInput checkLogin(std::string_view userIdText, std::string_view passwordText) {
    LoginInput input;
    const std::string_view id = trimBlanks(userIdText);
    const std::string_view password = trimBlanks(passwordText);
    if (id.empty() || password.empty()) {
        input.error = kLoginEmpty;
        return input;
    }
    const std::optional<std::int32_t> userId = parseSigned(id);
    if (!userId) {
        input.error = kLoginNotNumber;
        input.clearBoxes = true;
        return input;
    }
    // "-5" parses, so it gets its own message and the boxes stay filled.
    if (*userId < 0) {
        input.error = kLoginNegative;
        return input;
    }
    input.userId = *userId;
    input.password = std::string(password);
    input.passwordDigest = md5Hex(password).substr(0, kDigestLength);
    return input;
}

void deleteUserFolder(const std::filesystem::path& programFolder, std::string_view userId) {
    const std::string_view id = trimBlanks(userId);
    // An empty id must stop here, or the path below would name the program folder itself.
    if (!allDigits(id)) return;
    const std::filesystem::path folder = programFolder / std::string(id);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) std::filesystem::remove(entry.path(), error);
    }
    std::filesystem::remove(folder, error);
}

}  // namespace kiv
