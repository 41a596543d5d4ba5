#include "transport/ServerLink.h"

#include "transport/MessageEnvelope.h"

namespace kiv {

ServerLink::ServerLink(EventLoop& loop, const TEncrypt& cipher)
    : cipher_(cipher), transport_(loop) {
    transport_.OnReceive = [this](TPackUdp&, std::uint32_t, std::span<const std::uint8_t> wire,
                                  std::uint16_t) { accept(wire); };
}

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
    sealRecord(cipher_, record, wire_);
    transport_.send(serverAddress_, serverPort_, wire_);
}

std::optional<ServerLink::Record> ServerLink::takeRecord() {
    std::lock_guard lock(inboundMutex_);
    if (inbound_.empty()) return std::nullopt;
    Record record = std::move(inbound_.front());
    inbound_.pop_front();
    return record;
}

void ServerLink::accept(std::span<const std::uint8_t> wire) {
    auto record = openRecord(cipher_, wire);
    if (!record) {
        ++dropped_;
        return;
    }
    std::lock_guard lock(inboundMutex_);
    inbound_.push_back(std::move(*record));
}

}  // namespace kiv
