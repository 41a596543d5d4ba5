/*
 * Encodes and decodes the headers of the reliable layer's datagrams, with integers in
 * little-endian order whatever the host. Received bytes go through classify first: the readers do
 * no length checks of their own and depend on its verdict. The writers use the same fixed offsets
 * as the readers, so a layout change must touch both.
 */
#include "transport/PackUdpWire.h"

namespace kiv::packudp {
namespace {

// Low byte first: the bytes E8 03 give 0x03E8, which is 1000, the fragment type.
std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void writeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void writeU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

DatagramKind classify(std::span<const std::uint8_t> datagram) {
    // Six bytes hold the marker and the type; anything shorter is Raw even if it begins with the
    // marker.
    if (datagram.size() < 6 || readU32(datagram.data()) != kMarker) return DatagramKind::Raw;
    const std::uint16_t type = readU16(datagram.data() + 4);
    if (type == kTypeAck) {
        return datagram.size() == kAckBytes ? DatagramKind::Ack : DatagramKind::Malformed;
    }
    if (type != kTypeFragment || datagram.size() < kFragmentHeaderBytes) {
        return DatagramKind::Malformed;
    }
    const std::size_t payload = readU16(datagram.data() + 16);
    // The stated length must match the datagram exactly: a payload of 800 needs 818 bytes, and
    // neither 817 nor 819 is accepted.
    return datagram.size() == kFragmentHeaderBytes + payload && payload <= kMaxFragmentPayload
               ? DatagramKind::Fragment
               : DatagramKind::Malformed;
}

FragmentHeader readFragmentHeader(std::span<const std::uint8_t> datagram) {
    const std::uint8_t* p = datagram.data();
    return {readU32(p + 6), readU16(p + 10), readU16(p + 12), readU16(p + 14), readU16(p + 16)};
}

std::uint32_t readAckPacketId(std::span<const std::uint8_t> datagram) {
    return readU32(datagram.data() + 6);
}

void writeFragmentHeader(std::uint8_t* out, const FragmentHeader& header) {
    writeU32(out, kMarker);
    writeU16(out + 4, kTypeFragment);
    writeU32(out + 6, header.packetId);
    writeU16(out + 10, header.messageId);
    writeU16(out + 12, header.totalLength);
    writeU16(out + 14, header.offset);
    writeU16(out + 16, header.length);
}

void writeAck(std::uint8_t* out, std::uint32_t packetId) {
    writeU32(out, kMarker);
    writeU16(out + 4, kTypeAck);
    writeU32(out + 6, packetId);
}

}  // namespace kiv::packudp
