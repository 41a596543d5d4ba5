/*
 * Joins the encrypted record format to the datagram transport. Outgoing records are sealed into a
 * reused buffer and sent at once; incoming ones are opened on the receive thread, then queued
 * under a mutex until the owner takes them. Messages that fail to open are only counted.
 */
#include "transport/ServerLink.h"

#include <algorithm>

#include "transport/MessageEnvelope.h"

namespace kiv {

ServerLink::ServerLink(EventLoop& loop, const TEncrypt& cipher)
    : ServerLink(loop, cipher, InboundLimit{}) {}

ServerLink::ServerLink(EventLoop& loop, const TEncrypt& cipher, InboundLimit limit)
    : cipher_(cipher), transport_(loop), mayShed_(limit.mayShed), inbound_(limit.records) {
    transport_.OnReceive = [this](TPackUdp&, std::uint32_t address,
                                  std::span<const std::uint8_t> wire,
                                  std::uint16_t port) { accept(address, port, wire); };
}

ServerLink::~ServerLink() {
    close();
}

void ServerLink::open() {
    transport_.setActive(true);
}

void ServerLink::close() {
    // Reception stops before the queue is emptied, so no late record lands in it afterwards. The
    // mutex is not held during the stop, since the receive thread may be waiting for it in accept.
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
    return inbound_.pop();
}

std::size_t ServerLink::inboundLength() const {
    std::lock_guard lock(inboundMutex_);
    return inbound_.size();
}

std::vector<ServerLink::ShedCount> ServerLink::shedByCommand() const {
    std::lock_guard lock(inboundMutex_);
    return shedByCommand_;
}

void ServerLink::countShed(const Record& record) {
    ++shed_;
    const std::int32_t code = recordCommand(record);
    const auto found = std::ranges::find(shedByCommand_, code, &ShedCount::code);
    if (found != shedByCommand_.end()) {
        ++found->records;
    } else {
        // A handful of commands at most: the owner's rule names them.
        shedByCommand_.push_back({code, 1});
    }
}

void ServerLink::accept(std::uint32_t address, std::uint16_t port,
                        std::span<const std::uint8_t> wire) {
    // Decryption and the shed rule run before the mutex is taken, so the owner's thread waits only
    // for the push.
    auto record = openRecord(cipher_, wire);
    if (!record) {
        ++dropped_;
        return;
    }
    ++accepted_;
    // The rule has to see the record before it is moved into the queue below.
    const bool sheddable = mayShed_ != nullptr && mayShed_(*record);
    // Declared outside the locked block so that a shed record's memory is freed after the mutex is
    // released.
    std::optional<Inbound> shed;
    {
        std::lock_guard lock(inboundMutex_);
        shed = inbound_.push({std::move(*record), address, port}, sheddable);
        if (shed) countShed(shed->record);
    }
}

}  // namespace kiv
