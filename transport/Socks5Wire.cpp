/*
 * Builds and parses the SOCKS5 byte messages in memory, without touching a socket. Addresses are
 * copied byte for byte, while ports are split or joined high byte first. The parsers check the
 * length and the fixed bytes before they read an address, and they report bad input through an
 * empty result or an error code instead of throwing.
 */
#include "transport/Socks5Wire.h"

#include <cerrno>
#include <cstring>

namespace kiv {
namespace {

constexpr std::uint8_t kVersion = 0x05;
constexpr std::uint8_t kCommandUdpAssociate = 0x03;
constexpr std::uint8_t kAddressIpv4 = 0x01;
constexpr std::uint8_t kUserPasswordVersion = 0x01;

// out needs room for 6 bytes. Port 5000 is 0x1388, so it is written as 13 88.
void putAddressAndPort(std::uint8_t* out, std::uint32_t address, std::uint16_t port) {
    std::memcpy(out, &address, 4);
    out[4] = static_cast<std::uint8_t>(port >> 8);
    out[5] = static_cast<std::uint8_t>(port & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> socks5MethodOffer(bool withCredentials) {
    if (withCredentials) return {kVersion, 2, kSocks5MethodNone, kSocks5MethodUserPassword};
    return {kVersion, 1, kSocks5MethodNone};
}

std::vector<std::uint8_t> socks5UserPasswordRequest(std::string_view user,
                                                    std::string_view password) {
    std::vector<std::uint8_t> request;
    request.reserve(3 + user.size() + password.size());
    request.push_back(kUserPasswordVersion);
    // The cast keeps the low byte only: a 300-byte name would be announced as 44 bytes, so callers
    // check the length first.
    request.push_back(static_cast<std::uint8_t>(user.size()));
    request.insert(request.end(), user.begin(), user.end());
    request.push_back(static_cast<std::uint8_t>(password.size()));
    request.insert(request.end(), password.begin(), password.end());
    return request;
}

std::array<std::uint8_t, 10> socks5UdpAssociateRequest(std::uint32_t address, std::uint16_t port) {
    std::array<std::uint8_t, 10> request{kVersion, kCommandUdpAssociate, 0, kAddressIpv4};
    putAddressAndPort(request.data() + 4, address, port);
    return request;
}

void writeSocks5UdpHeader(std::span<std::uint8_t, kSocks5UdpHeaderBytes> out, std::uint32_t address,
                          std::uint16_t port) {
    // Each byte is set because the caller's buffer may be uninitialized, as it is in sendRelayed.
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = kAddressIpv4;
    putAddressAndPort(out.data() + 4, address, port);
}

std::optional<Socks5RelayedDatagram> parseSocks5UdpDatagram(std::span<const std::uint8_t> bytes) {
    // A datagram of exactly 10 bytes passes and has an empty payload.
    if (bytes.size() < kSocks5UdpHeaderBytes) return std::nullopt;
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != kAddressIpv4) {
        return std::nullopt;
    }
    Socks5RelayedDatagram datagram;
    std::memcpy(&datagram.address, bytes.data() + 4, 4);
    datagram.port = static_cast<std::uint16_t>(bytes[8] << 8 | bytes[9]);
    datagram.payload = bytes.subspan(kSocks5UdpHeaderBytes);
    return datagram;
}

int socks5ReplyHeadError(std::span<const std::uint8_t> head) {
    if (head.size() < kSocks5ReplyHeadBytes || head[0] != kVersion) return EPROTO;
    // The refusal is tested before the address type, so the proxy's own reason wins: 05 07 00 03
    // gives 7, not EAFNOSUPPORT.
    if (head[1] != 0) return head[1];
    if (head[3] != kAddressIpv4) return EAFNOSUPPORT;
    return 0;
}

std::optional<Socks5Relay> parseSocks5AssociateReply(std::span<const std::uint8_t> reply) {
    if (reply.size() < kSocks5ReplyBytes || socks5ReplyHeadError(reply) != 0) return std::nullopt;
    Socks5Relay relay;
    std::memcpy(&relay.address, reply.data() + 4, 4);
    relay.port = static_cast<std::uint16_t>((reply[8] << 8) | reply[9]);
    return relay;
}

}  // namespace kiv
