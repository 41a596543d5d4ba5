#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kiv::packudp {

// Datagrams of the reliable layer start with this marker; anything else is raw.
inline constexpr std::uint32_t kMarker = 0xFFFFFFFFu;
inline constexpr std::uint16_t kTypeFragment = 1000;
inline constexpr std::uint16_t kTypeAck = 1001;
inline constexpr std::size_t kFragmentHeaderBytes = 18;
inline constexpr std::size_t kAckBytes = 10;
inline constexpr std::size_t kMaxFragmentPayload = 800;
inline constexpr std::size_t kMaxMessageBytes = 65535;  // the total length travels in 16 bits

inline constexpr std::int32_t kLastMessageId = 65530;
inline constexpr std::int32_t kLastPacketId = 0x7FFFFFFE;

// Message ids run 1 .. 65530, 0, 1, ...; packet ids 1 .. 0x7FFFFFFE, 0, 1, ...
constexpr std::int32_t nextMessageId(std::int32_t counter) {
    return counter >= kLastMessageId ? 0 : counter + 1;
}
constexpr std::int32_t nextPacketId(std::int32_t counter) {
    return counter >= kLastPacketId ? 0 : counter + 1;
}

// Partial messages are filed per sender under this key.
constexpr std::uint32_t senderKey(std::uint32_t address, std::uint16_t port) {
    const std::uint32_t p = port;
    return address ^ ((p << 16) | (~p & 0xFFFFu));
}

struct FragmentHeader {
    std::uint32_t packetId = 0;
    std::uint16_t messageId = 0;
    std::uint16_t totalLength = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};

enum class DatagramKind { Raw, Fragment, Ack, Malformed };

// Classifies a received datagram: Raw when it lacks the marker, Malformed when it carries the
// marker but not the exact layout of a fragment or an acknowledgement (or an unknown type).
DatagramKind classify(std::span<const std::uint8_t> datagram);

// Only for datagrams classified as Fragment.
FragmentHeader readFragmentHeader(std::span<const std::uint8_t> datagram);
// Only for datagrams classified as Ack.
std::uint32_t readAckPacketId(std::span<const std::uint8_t> datagram);

void writeFragmentHeader(std::uint8_t* out, const FragmentHeader& header);
void writeAck(std::uint8_t* out, std::uint32_t packetId);

}  // namespace kiv::packudp
