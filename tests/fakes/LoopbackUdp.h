#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv {

inline std::uint32_t loopbackAddress() {
    return htonl(INADDR_LOOPBACK);
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Datagram {
    std::vector<std::uint8_t> bytes;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// A plain blocking UDP socket on 127.0.0.1 (or another loopback address): the far end of the
// socket under test.
class LoopbackUdp {
public:
    // Throws std::system_error when the port cannot be bound.
    explicit LoopbackUdp(std::uint16_t port = 0, bool reuseAddress = false,
                         std::uint32_t address = loopbackAddress());
    ~LoopbackUdp();
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    std::uint16_t port() const { return port_; }
    void sendTo(std::span<const std::uint8_t> bytes, std::uint16_t port,
                std::uint32_t address = loopbackAddress()) const;
    static constexpr int kHangGuardMs = 10000;

    // Nothing when no datagram arrives within `waitMs` (by default a generous hang guard; 0
    // looks only at what is already queued, which on loopback is every datagram sent so far).
    std::optional<Datagram> receive(int waitMs = kHangGuardMs) const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace kiv
