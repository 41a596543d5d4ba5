#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "transport/uUdp.h"

namespace kiv {

// A direct link between one publisher and its receivers on loopback, where the media server
// would stand: it accepts every registration, names itself as the relay, forwards the
// publisher's data packets unchanged to each subscriber of their channel, and passes resend
// requests back to the publisher. It keeps no ring and asks for nothing itself, so what it
// measures is the two clients and the path between them.
class MediaLink {
public:
    MediaLink();
    ~MediaLink();
    MediaLink(const MediaLink&) = delete;
    MediaLink& operator=(const MediaLink&) = delete;

    std::uint16_t port() const { return udp_.boundPort(); }
    std::uint64_t forwarded() const { return forwarded_; }

private:
    struct Peer {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        std::uint32_t channelMask = 0;
        bool operator==(const Peer& other) const {
            return address == other.address && port == other.port;
        }
    };

    // On the link's receive thread.
    void onDatagram(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes);

    TUDP udp_;
    std::mutex mutex_;
    Peer publisher_;                 // guarded by mutex_
    std::vector<Peer> subscribers_;  // guarded by mutex_
    std::atomic<std::uint64_t> forwarded_{0};
};

}  // namespace kiv
