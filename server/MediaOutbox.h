#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "transport/qzUdp.h"

namespace kiv {

// The datagrams the relay owes, gathered so that they leave in as few system calls as the
// socket allows. The bytes of a queued datagram must stay put until the next flush: the
// relay queues views into its rings, and its own short messages go into the outbox's slots.
class MediaOutbox {
public:
    using Flush = std::function<void(std::span<const UdpDatagram>)>;
    static constexpr std::size_t kCapacity = TqzUDPSocket::kBatchDatagrams;
    static constexpr std::size_t kShortBytes = 16;

    explicit MediaOutbox(Flush flush) : flush_(std::move(flush)) {}

    void add(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
        if (count_ == kCapacity) flush();
        queued_[count_++] = UdpDatagram{address, port, bytes};
    }
    // A slot for a short message to `address`:`port`, queued at once; write it before the
    // next flush.
    std::span<std::uint8_t, kShortBytes> addShort(std::uint32_t address, std::uint16_t port,
                                                  std::size_t sizeBytes) {
        if (count_ == kCapacity) flush();
        auto& slot = shorts_[count_];
        queued_[count_++] = UdpDatagram{address, port, std::span(slot.data(), sizeBytes)};
        return slot;
    }
    void flush() {
        if (count_ == 0) return;
        flush_(std::span(queued_.data(), count_));
        sent_ += count_;
        count_ = 0;
    }
    // Datagrams handed to the socket so far.
    std::uint64_t sent() const { return sent_; }

private:
    Flush flush_;
    std::array<UdpDatagram, kCapacity> queued_{};
    std::array<std::array<std::uint8_t, kShortBytes>, kCapacity> shorts_{};
    std::size_t count_ = 0;
    std::uint64_t sent_ = 0;
};

}  // namespace kiv
