#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::testing {

// A bare loopback UDP socket, independent of the project's sockets, for playing the other end
// of a conversation byte by byte.
class RawUdpPeer {
public:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        std::uint16_t fromPort = 0;
    };

    RawUdpPeer();
    ~RawUdpPeer();
    RawUdpPeer(const RawUdpPeer&) = delete;
    RawUdpPeer& operator=(const RawUdpPeer&) = delete;

    std::uint16_t port() const { return port_; }
    static std::uint32_t loopbackAddress();  // 127.0.0.1 in socket byte order

    void sendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const;
    void sendTo(std::uint16_t port, const std::string& text) const;

    // Waits up to `timeoutMs` for one datagram; nothing when none came.
    std::optional<Datagram> receive(int timeoutMs = 2000) const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace kiv::testing
