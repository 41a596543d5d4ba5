#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "transport/Socks5Wire.h"

// Bytes from a SOCKS5 relay: the parser must never read outside them, and an accepted
// datagram's payload must be exactly what follows the header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto datagram = kiv::parseSocks5UdpDatagram(bytes);
    if (!datagram) return 0;
    if (datagram->payload.data() != data + kiv::kSocks5UdpHeaderBytes ||
        datagram->payload.size() != size - kiv::kSocks5UdpHeaderBytes) {
        __builtin_trap();
    }
    std::uint8_t header[kiv::kSocks5UdpHeaderBytes];
    kiv::writeSocks5UdpHeader(header, datagram->address, datagram->port);
    if (std::memcmp(header, data, sizeof header) != 0) __builtin_trap();
    return 0;
}
