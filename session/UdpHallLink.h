#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "session/HallLink.h"
#include "transport/uPackUdp.h"

namespace kiv {

// The hall's reliable endpoint on an ephemeral port: records are sealed and sent to any
// server; what arrives is opened and checked on the receive thread and queued with the
// address it came from, for the owner's thread to take one at a time.
class UdpHallLink final : public HallLink {
public:
    UdpHallLink(EventLoop& loop, const TEncrypt& cipher);
    ~UdpHallLink() override;
    UdpHallLink(const UdpHallLink&) = delete;
    UdpHallLink& operator=(const UdpHallLink&) = delete;

    // Binds an ephemeral port and starts reception.
    void open();

    void send(std::span<const std::uint8_t> record, std::uint32_t address,
              std::uint16_t port) override;
    std::optional<Inbound> takeRecord() override;

    std::uint16_t boundPort() const { return transport_.boundPort(); }
    std::uint64_t droppedRecords() const;

private:
    void accept(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> wire);

    const TEncrypt& cipher_;
    TPackUdp transport_;
    std::vector<std::uint8_t> wire_;  // owner's thread: reused for every send

    mutable std::mutex inboundMutex_;
    std::deque<Inbound> inbound_;  // guarded by inboundMutex_
    std::uint64_t dropped_ = 0;    // guarded by inboundMutex_
};

}  // namespace kiv
