/*
 * Turns bytes into masked hexadecimal text and back. Both directions go through mask(), since XOR
 * with the same table entry undoes itself.
 */
#include "foundation/PasswordScramble.h"

#include <optional>

namespace kiv {
namespace {

std::optional<std::uint8_t> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

char mask(std::uint8_t byte, std::size_t index, const ScrambleTable& table) {
    return static_cast<char>(byte ^ table[(index + 1) % table.size()]);
}

}  // namespace

std::string scramblePassword(std::string_view bytes, const ScrambleTable& table) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // With a table entry of 0x0F, byte 0x41 becomes 0x4E and is written "4E".
        const auto scrambled =
            static_cast<std::uint8_t>(mask(static_cast<std::uint8_t>(bytes[i]), i, table));
        text += kDigits[scrambled >> 4];
        text += kDigits[scrambled & 0x0F];
    }
    return text;
}

std::string unscramblePassword(std::string_view text, const ScrambleTable& table) {
    constexpr int kNoDigit = -1;
    std::string bytes;
    int high = kNoDigit;
    for (const char c : text) {
        const auto digit = hexDigit(c);
        // A skipped character leaves a waiting high digit in place, so "4 E" still reads as 0x4E.
        if (!digit) continue;
        if (high == kNoDigit) {
            high = *digit;
            continue;
        }
        // The count of bytes decoded so far is the index the byte had when it was scrambled, so
        // skipped characters do not shift the table position.
        bytes += mask(static_cast<std::uint8_t>(high << 4 | *digit), bytes.size(), table);
        high = kNoDigit;
    }
    // A lone "5" is taken as 0x05, not 0x50.
    if (high != kNoDigit) bytes += mask(static_cast<std::uint8_t>(high), bytes.size(), table);
    return bytes;
}

}  // namespace kiv
