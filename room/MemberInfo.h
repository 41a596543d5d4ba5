#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kiv {

// The 58-byte information record of the member information answer.
struct MemberInfo {
    static constexpr std::size_t kBytes = 58;

    std::int32_t userId = 0;
    std::string nickname;  // cleaned for display
    std::int16_t sex = 0;  // 0 male
    std::int16_t age = 0;
    std::string levelText;
    bool notPublic = false;

    // Missing bytes read as zero.
    static MemberInfo decode(std::span<const std::uint8_t> bytes);
    std::string sexText() const;
};

}  // namespace kiv
