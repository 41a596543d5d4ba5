#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Byte layouts of the SOCKS version 5 protocol (RFC 1928) and its user/password
// sub-negotiation (RFC 1929). Addresses are IPv4 values as they sit in a sockaddr_in (network
// order in memory); ports are host-order numbers.
namespace kiv {

inline constexpr std::size_t kSocks5UdpHeaderBytes = 10;
// Relayed datagrams are read into a buffer of this size, header included.
inline constexpr std::size_t kSocks5RelayBufferBytes = 1024;
inline constexpr std::size_t kSocks5MaxRelayedPayloadBytes =
    kSocks5RelayBufferBytes - kSocks5UdpHeaderBytes;
// RFC 1929 carries each of user name and password behind a one-byte length.
inline constexpr std::size_t kSocks5MaxCredentialBytes = 255;

inline constexpr std::uint8_t kSocks5MethodNone = 0x00;
inline constexpr std::uint8_t kSocks5MethodUserPassword = 0x02;

struct Socks5RelayedDatagram {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::span<const std::uint8_t> payload;  // points into the parsed bytes
};

// Method offer: 05 01 00 without credentials, 05 02 00 02 with them.
std::vector<std::uint8_t> socks5MethodOffer(bool withCredentials);

// 01, user length, user, password length, password. Both must be at most
// kSocks5MaxCredentialBytes long.
std::vector<std::uint8_t> socks5UserPasswordRequest(std::string_view user,
                                                    std::string_view password);

// 05 03 00 01, address, port.
std::array<std::uint8_t, 10> socks5UdpAssociateRequest(std::uint32_t address, std::uint16_t port);

// Writes 00 00 00 01, address, port: the header in front of every relayed datagram.
void writeSocks5UdpHeader(std::span<std::uint8_t, kSocks5UdpHeaderBytes> out, std::uint32_t address,
                          std::uint16_t port);

// Splits a relayed datagram into the source it names and its payload. Anything but a whole
// header reading 00 00 00 01 (reserved, unfragmented, IPv4) gives nothing.
std::optional<Socks5RelayedDatagram> parseSocks5UdpDatagram(std::span<const std::uint8_t> bytes);

// The reply to UDP ASSOCIATE: VER REP RSV ATYP, then (for IPv4, the only type taken) the
// relay's address and port.
inline constexpr std::size_t kSocks5ReplyHeadBytes = 4;
inline constexpr std::size_t kSocks5ReplyBytes = 10;

// Why a reply's head cannot be used: 0 when it can, EPROTO for another version or a short
// head, the proxy's own reply code when it refused, EAFNOSUPPORT for a non-IPv4 address.
int socks5ReplyHeadError(std::span<const std::uint8_t> head);

struct Socks5Relay {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// The relay named by a whole reply; nothing when the reply is short or its head unusable.
std::optional<Socks5Relay> parseSocks5AssociateReply(std::span<const std::uint8_t> reply);

}  // namespace kiv
