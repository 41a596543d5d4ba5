#pragma once

#include <cstdint>

namespace kiv {

// Distinct types for the numbers that messages carry side by side, so that a user id cannot
// be passed where a room id or a session key is meant. They travel as int32.
enum class UserId : std::int32_t {};
enum class RoomId : std::int32_t {};
enum class SessionKey : std::int32_t {};

template <typename Id>
constexpr std::int32_t idValue(Id id) {
    return static_cast<std::int32_t>(id);
}

}  // namespace kiv
