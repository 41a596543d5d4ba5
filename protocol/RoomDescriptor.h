#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kiv {

// The room server's 1456-byte description of a room, received with the enter-room answer and
// copied whole into the room. Only the named fields are read; the rest travels as received.
struct RoomDescriptor {
    static constexpr std::size_t kBytes = 1456;
    static constexpr std::size_t kRoomId = 0;                                      // int32
    static constexpr std::size_t kName = 4;                                        // SS[50]
    static constexpr std::size_t kKind = 55;                                       // int16
    static constexpr std::size_t kNetworkLine = 95;                                // int16, 1..3
    static constexpr std::size_t kNote = 102;                                      // SS[100]
    static constexpr std::size_t kPublicMics = 203;                                // int16
    static constexpr std::size_t kGiftIntervalMs = 241;                            // int32
    static constexpr std::size_t kGiftsPerStep = 245;                              // int32
    static constexpr std::size_t kPublicChatMinType = 257;                         // int16
    static constexpr std::size_t kPrivateChatMinType = 259;                        // int16
    static constexpr std::size_t kPublicMicBarsRegistered = 261;                   // int16
    static constexpr std::array<std::size_t, 4> kLinkName = {272, 285, 298, 311};  // SS[12] each
    static constexpr std::array<std::size_t, 4> kLinkAddress = {526, 324, 425,
                                                                627};         // SS[100] each
    static constexpr std::array<std::size_t, 3> kWelcome = {728, 929, 1130};  // SS[200] each
    static constexpr std::size_t kChatIntervalSeconds = 1331;                 // int32
    static constexpr std::size_t kWelcomeStyle = 1344;                        // SS[100]
    static constexpr std::size_t kGiftOpensConfirmMic = 1445;                 // byte
    static constexpr std::size_t kNameMax = 50;
    static constexpr std::size_t kNoteMax = 100;
    static constexpr std::size_t kWelcomeMax = 200;
    static constexpr std::size_t kWelcomeStyleMax = 100;
    static constexpr std::size_t kLinkNameMax = 12;
    static constexpr std::size_t kLinkAddressMax = 100;

    // A link button of the room: a caption and the web address it opens.
    struct WebLink {
        std::string name;
        std::string address;
    };

    std::int32_t roomId = 0;
    std::string name;
    std::int16_t kind = 0;
    std::int16_t networkLine = 0;
    std::string note;
    std::int16_t publicMics = 0;
    std::int32_t giftIntervalMs = 0;
    std::int32_t giftsPerStep = 0;
    std::int16_t publicChatMinType = 0;
    std::int16_t privateChatMinType = 0;
    std::int16_t publicMicBarsRegistered = 0;
    std::array<WebLink, 4> links;
    std::array<std::string, 3> welcome;
    std::int32_t chatIntervalSeconds = 0;
    std::string welcomeStyle;
    std::uint8_t giftOpensConfirmMic = 0;
    // The bytes as received; encode() writes the fields above over them.
    std::array<std::uint8_t, kBytes> raw{};

    // Missing bytes read as zero.
    static RoomDescriptor decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kBytes> encode() const;
};

}  // namespace kiv
