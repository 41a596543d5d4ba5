#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiv {

// The 58-byte information record of the member information answer.
struct MemberInfo {
    static constexpr std::size_t kBytes = 58;
    static constexpr std::size_t kUserId = 0;      // int32
    static constexpr std::size_t kNickname = 4;    // SS[30]
    static constexpr std::size_t kSex = 37;        // int16, 0 male
    static constexpr std::size_t kAge = 39;        // int16
    static constexpr std::size_t kLevelText = 45;  // SS[10]
    static constexpr std::size_t kNotPublic = 56;  // int16
    static constexpr std::size_t kNicknameMax = 30;
    static constexpr std::size_t kLevelTextMax = 10;

    std::int32_t userId = 0;
    std::string nickname;  // cleaned for display
    std::int16_t sex = 0;  // 0 male
    std::int16_t age = 0;
    std::string levelText;
    bool notPublic = false;

    // Missing bytes read as zero.
    static MemberInfo decode(std::span<const std::uint8_t> bytes);
    // Writes the record into `bytes`, which holds at least kBytes.
    void encodeInto(std::span<std::uint8_t> bytes) const;
};

}  // namespace kiv
