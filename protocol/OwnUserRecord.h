#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kiv {

// The 210-byte record about the logged-in user: filled by the login answer, carried again by
// the enter-room answer as the room server sees it, and handed to every room.
struct OwnUserRecord {
    static constexpr std::size_t kBytes = 210;
    static constexpr std::size_t kUserId = 0;           // int32, 0 = guest
    static constexpr std::size_t kNickname = 4;         // SS[30]
    static constexpr std::size_t kPasswordDigest = 35;  // SS[32]
    static constexpr std::size_t kValue101 = 101;       // int16, opaque, from the login answer
    static constexpr std::size_t kValue103 = 103;       // int16, opaque
    static constexpr std::size_t kValue107 = 107;       // int32, opaque
    static constexpr std::size_t kValue111 = 111;       // int32, opaque
    static constexpr std::size_t kRights = 121;         // int32, right n is bit n
    static constexpr std::size_t kMicRights = 125;      // int32, bit k-1 allows mic kind k
    static constexpr std::size_t kUserType = 129;       // int16
    static constexpr std::size_t kMemberLevel = 131;    // int16
    static constexpr std::size_t kEntryKey = 180;       // int32
    static constexpr std::size_t kSessionKey = 184;     // int32
    static constexpr std::size_t kSessionWord = 188;    // int16
    static constexpr std::size_t kNicknameMax = 30;
    static constexpr std::size_t kDigestMax = 32;

    std::int32_t userId = 0;
    std::string nickname;
    std::string passwordDigest;
    std::int16_t value101 = 0;
    std::int16_t value103 = 0;
    std::int32_t value107 = 0;
    std::int32_t value111 = 0;
    std::int32_t rights = 0;
    std::int32_t micRights = 0;
    std::int16_t userType = 0;
    std::int16_t memberLevel = 0;
    std::int32_t entryKey = 0;
    std::int32_t sessionKey = 0;
    std::int16_t sessionWord = 0;
    // The bytes as received; the fields above are written over them, so bytes without a
    // name pass through unchanged.
    std::array<std::uint8_t, kBytes> raw{};

    // Missing bytes read as zero.
    static OwnUserRecord decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kBytes> encode() const;

    bool hasRight(int bit) const { return bit >= 0 && bit < 32 && ((rights >> bit) & 1) != 0; }
};

}  // namespace kiv
