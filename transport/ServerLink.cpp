#include "transport/ServerLink.h"

#include "transport/MessageEnvelope.h"

namespace kiv {

ServerLink::ServerLink(EventLoop& loop, const TEncrypt& cipher)
    : cipher_(cipher), transport_(loop) {
    transport_.OnReceive = [this](TPackUdp&, std::uint32_t address,
                                  std::span<const std::uint8_t> wire,
                                  std::uint16_t port) { accept(address, port, wire); };
}

ServerLink::~ServerLink() { close(); }

void ServerLink::open() { transport_.setActive(true); }

void ServerLink::close() {
    transport_.setActive(false);
    std::lock_guard lock(inboundMutex_);
    inbound_.clear();
}

void ServerLink::setServer(std::uint32_t address, std::uint16_t port) {
    serverAddress_ = address;
    serverPort_ = port;
}

void ServerLink::send(std::span<const std::uint8_t> record) {
    sendTo(record, serverAddress_, serverPort_);
}

void ServerLink::sendTo(std::span<const std::uint8_t> record, std::uint32_t address,
                        std::uint16_t port) {
    if (!transport_.active()) return;
    sealRecord(cipher_, record, wire_);
    transport_.send(address, port, wire_);
}

std::optional<ServerLink::Inbound> ServerLink::takeRecord() {
    std::lock_guard lock(inboundMutex_);
    if (inbound_.empty()) return std::nullopt;
    Inbound next = std::move(inbound_.front());
    inbound_.pop_front();
    return next;
}

void ServerLink::accept(std::uint32_t address, std::uint16_t port,
                        std::span<const std::uint8_t> wire) {
    auto record = openRecord(cipher_, wire);
    if (!record) {
        ++dropped_;
        return;
    }
    std::lock_guard lock(inboundMutex_);
    inbound_.push_back({std::move(*record), address, port});
}

}  // namespace kiv
