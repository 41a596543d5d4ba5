#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/WireRecord.h"
#include "foundation/kivEncrypt.h"

namespace kiv {

// The envelope of every hall and room message: a plaintext record that starts with the magic
// and a command code, encrypted whole with the message cipher.

// Encrypts `record` into `wire`, reusing its capacity.
void sealRecord(const TEncrypt& cipher, std::span<const std::uint8_t> record,
                std::vector<std::uint8_t>& wire);

// Decrypts a received message and checks magic and command code. Nothing when it does not
// decrypt, is shorter than 8 bytes, carries another magic or a code outside 0..99999.
std::optional<std::vector<std::uint8_t>> openRecord(const TEncrypt& cipher,
                                                    std::span<const std::uint8_t> wire);

// A zeroed record of `bytes` (at least 8) that starts with the magic and `code`.
std::vector<std::uint8_t> newRecord(std::int32_t code, std::size_t bytes);

// The command code of an accepted record.
std::int32_t recordCommand(std::span<const std::uint8_t> record);

// Every plaintext record starts with this magic and its command code.
inline constexpr std::int32_t kMessageMagic = 824156;
inline constexpr std::int32_t kCommandLimit = 100000;  // codes lie in 0 .. kCommandLimit - 1
inline constexpr std::size_t kMagicOffset = 0;         // int32
inline constexpr std::size_t kCommandOffset = 4;       // int32

}  // namespace kiv
