#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kiv {

// One member present in a room, as the room server's member messages carry it (122 bytes).
// Two display sets of the same shape describe the member: the management set and the level
// set (picture name, name colour, order key).
struct MemberRecord {
    static constexpr std::size_t kBytes = 122;
    static constexpr std::size_t kUserId = 0;             // int32
    static constexpr std::size_t kNickname = 4;           // SS[30]
    static constexpr std::size_t kHeadPicture = 35;       // int16
    static constexpr std::size_t kMicState = 37;          // byte
    static constexpr std::size_t kMicTimeUsedMs = 38;     // int32
    static constexpr std::size_t kMicTimeAllowedMs = 42;  // int32, 0 or -1 = no limit
    static constexpr std::size_t kUserType = 52;          // int16
    static constexpr std::size_t kManagerLevel = 54;      // int16
    static constexpr std::size_t kLevelTitle = 56;        // SS[10]
    static constexpr std::size_t kManagePicture = 67;     // SS[10]
    static constexpr std::size_t kManageColour = 78;      // uint32, 0x00BBGGRR
    static constexpr std::size_t kManageOrder = 82;       // byte
    static constexpr std::size_t kLevelPicture = 83;      // SS[10]
    static constexpr std::size_t kLevelColour = 94;       // uint32
    static constexpr std::size_t kLevelOrder = 98;        // byte
    static constexpr std::size_t kQueuePosition = 99;     // int16, -1 = not queued
    static constexpr std::size_t kRights = 101;           // int32
    static constexpr std::size_t kMicRights = 105;        // int32
    static constexpr std::size_t kIdleMicPicture = 109;   // byte
    static constexpr std::size_t kHidden = 110;           // byte
    static constexpr std::size_t kMuted = 111;            // byte
    static constexpr std::size_t kPublicMicIndex = 112;   // int32, 0..2
    static constexpr std::size_t kMediaAddress = 116;     // uint32
    static constexpr std::size_t kMediaPort = 120;        // uint16
    static constexpr std::size_t kNicknameMax = 30;
    static constexpr std::size_t kShortTextMax = 10;

    enum MicState : std::uint8_t {
        kMicNone = 0,
        kMicPublic = 1,
        kMicPrivateOpen = 2,
        kMicPrivateFriends = 3,
        kMicPrivateConfirm = 4,
        kMicGuestFee = 5,
        kMicQueued = 6,
    };
    static constexpr std::int16_t kGuest = 1;
    static constexpr std::int16_t kRegistered = 2;
    static constexpr std::int16_t kTemporaryManager = 3;

    std::int32_t userId = 0;
    std::string nickname;
    std::int16_t headPicture = 0;
    std::uint8_t micState = kMicNone;
    std::int32_t micTimeUsedMs = 0;
    std::int32_t micTimeAllowedMs = 0;
    std::int16_t userType = 0;
    std::int16_t managerLevel = 0;
    std::string levelTitle;
    std::string managePicture;
    std::uint32_t manageColour = 0;
    std::uint8_t manageOrder = 0;
    std::string levelPicture;
    std::uint32_t levelColour = 0;
    std::uint8_t levelOrder = 0;
    std::int16_t queuePosition = -1;
    std::int32_t rights = 0;
    std::int32_t micRights = 0;
    std::uint8_t idleMicPicture = 0;
    bool hidden = false;
    bool muted = false;
    std::int32_t publicMicIndex = 0;
    std::uint32_t mediaAddress = 0;
    std::uint16_t mediaPort = 0;
    // The bytes as received; encode() writes the fields above over them, so the bytes without
    // a name travel back unchanged.
    std::array<std::uint8_t, kBytes> raw{};

    // Missing bytes read as zero. The nickname is taken as received.
    static MemberRecord decode(std::span<const std::uint8_t> bytes);
    // As decode, with the nickname cleaned for display: no angle brackets, first line only.
    static MemberRecord fromMessage(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kBytes> encode() const;
};

}  // namespace kiv
