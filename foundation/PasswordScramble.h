#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// The saved password in a user's Config.ini is kept out of plain sight, not secured: byte i is
// XORed with table[(i + 1) mod 3] and written as two upper-case hexadecimal digits.
using ScrambleTable = std::array<std::uint8_t, 3>;

std::string scramblePassword(std::string_view bytes, const ScrambleTable& table);

// Reads the digits two at a time, skipping every character that is not a hexadecimal digit;
// a lone final digit is read as a byte on its own. Never fails: a hand-edited value gives
// whatever bytes its digits spell.
std::string unscramblePassword(std::string_view text, const ScrambleTable& table);

}  // namespace kiv
