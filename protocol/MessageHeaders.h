#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/WireRecord.h"

namespace kiv {

// What the hall and room headers carry about the own session.
struct SessionIdentity {
    std::int32_t userId = 0;
    std::int32_t roomId = 0;
    std::int32_t entryKey = 0;
    std::int32_t sessionKey = 0;
    std::int16_t sessionWord = 0;
};

// Every record starts with the magic (offset 0) and the command code (offset 4).
namespace hall_header {
inline constexpr std::size_t kEntryKey = 8;      // int32
inline constexpr std::size_t kUserId = 12;       // int32
inline constexpr std::size_t kSessionKey = 16;   // int32
inline constexpr std::size_t kSessionWord = 20;  // int16
inline constexpr std::size_t kBytes = 22;
}  // namespace hall_header

namespace room_header {
inline constexpr std::size_t kUserId = 8;        // int32
inline constexpr std::size_t kRoomId = 12;       // int32
inline constexpr std::size_t kEntryKey = 16;     // int32
inline constexpr std::size_t kSessionKey = 20;   // int32
inline constexpr std::size_t kSessionWord = 24;  // int16
inline constexpr std::size_t kBytes = 26;
}  // namespace room_header

inline constexpr std::size_t kHallHeaderBytes = hall_header::kBytes;
inline constexpr std::size_t kRoomHeaderBytes = room_header::kBytes;

// Hall requests: magic, code, entry key, user id, session key, session word.
void writeHallHeader(RecordWriter& writer, std::int32_t code, const SessionIdentity& identity);
// Room requests: magic, code, user id, room id, entry key, session key, session word.
void writeRoomHeader(RecordWriter& writer, std::int32_t code, const SessionIdentity& identity);
// Missing bytes read as zero.
SessionIdentity readHallHeader(std::span<const std::uint8_t> record);
SessionIdentity readRoomHeader(std::span<const std::uint8_t> record);

}  // namespace kiv
