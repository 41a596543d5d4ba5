/*
 * Seals outgoing records and opens incoming ones. The receive callback hands each packet to
 * accept, which queues the opened record with its sender; takeRecord gives them out oldest first.
 * A mutex guards the queue and the drop count.
 */
#include "session/UdpHallLink.h"

#include "transport/MessageEnvelope.h"

namespace kiv {

UdpHallLink::UdpHallLink(EventLoop& loop, const TEncrypt& cipher)
    : cipher_(cipher), transport_(loop) {
    transport_.OnReceive = [this](TPackUdp&, std::uint32_t address,
                                  std::span<const std::uint8_t> wire,
                                  std::uint16_t port) { accept(address, port, wire); };
}

// Reception is switched off first because the callback captures this.
UdpHallLink::~UdpHallLink() { transport_.setActive(false); }

void UdpHallLink::open() { transport_.setActive(true); }

void UdpHallLink::send(std::span<const std::uint8_t> record, std::uint32_t address,
                       std::uint16_t port) {
    // While the transport is inactive the record is discarded without a report.
    if (!transport_.active()) return;
    sealRecord(cipher_, record, wire_);
    transport_.send(address, port, wire_);
}

std::optional<HallLink::Inbound> UdpHallLink::takeRecord() {
    std::lock_guard lock(inboundMutex_);
    if (inbound_.empty()) return std::nullopt;
    Inbound next = std::move(inbound_.front());
    inbound_.pop_front();
    return next;
}

std::uint64_t UdpHallLink::droppedRecords() const {
    std::lock_guard lock(inboundMutex_);
    return dropped_;
}

void UdpHallLink::accept(std::uint32_t address, std::uint16_t port,
                         std::span<const std::uint8_t> wire) {
    // Opened before the lock is taken, so the deciphering does not hold up takeRecord.
    auto record = openRecord(cipher_, wire);
    std::lock_guard lock(inboundMutex_);
    if (!record) {
        ++dropped_;
        return;
    }
    inbound_.push_back({std::move(*record), address, port});
}

}  // namespace kiv
