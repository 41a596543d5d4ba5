#pragma once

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

// What the hall and room headers carry about the own session.
struct SessionIdentity {
    std::int32_t userId = 0;
    std::int32_t roomId = 0;
    std::int32_t entryKey = 0;
    std::int32_t sessionKey = 0;
    std::int16_t sessionWord = 0;
};

inline constexpr std::size_t kHallHeaderBytes = 22;
inline constexpr std::size_t kRoomHeaderBytes = 26;

// Hall requests: magic, code, entry key, user id, session key, session word.
void writeHallHeader(RecordWriter& writer, std::int32_t code, const SessionIdentity& identity);
// Room requests: magic, code, user id, room id, entry key, session key, session word.
void writeRoomHeader(RecordWriter& writer, std::int32_t code, const SessionIdentity& identity);
// The server's reading of a room request header; missing bytes read as zero.
SessionIdentity readRoomHeader(std::span<const std::uint8_t> record);

}  // namespace kiv
