/*
 * Routes encrypted records between the UDP transport and handlers chosen by command code. An
 * arriving message is opened, posted to the event loop and dispatched there if its code is known
 * and it is long enough. Outgoing records are sealed into one shared buffer, wire_, and sent from
 * it at once. Replies also draw on a budget per address, which accepted requests fill.
 */
#include "server/ServerEndpoint.h"

#include <string>

#include "server/ServerLog.h"
#include "transport/MessageEnvelope.h"
#include "transport/PackUdpWire.h"

namespace kiv {
namespace {

// Room for the fragment header of each datagram the answer may take.
constexpr std::size_t kFragmentOverheadBytes = 32;

}  // namespace

ServerEndpoint::ServerEndpoint(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget)
    : loop_(loop), cipher_(cipher), budget_(budget), transport_(loop) {
    transport_.setPartialMessageBudget(kPartialBudgetBytes);
    transport_.socket().setReceiveBufferSize(kReceiveBufferBytes);
    transport_.OnReceive = [this](TPackUdp&, std::uint32_t address,
                                  std::span<const std::uint8_t> wire,
                                  std::uint16_t port) { receive(address, port, wire); };
}

ServerEndpoint::~ServerEndpoint() {
    stop();
}

void ServerEndpoint::route(std::int32_t code, std::size_t minimumBytes, Handler handler) {
    // A second route for the same code replaces the first.
    routes_[code] = Route{minimumBytes, std::move(handler)};
}

void ServerEndpoint::start(std::uint32_t localAddress, std::uint16_t port) {
    transport_.socket().setLocalAddress(localAddress);
    transport_.setPort(port);
    transport_.setActive(true);
}

void ServerEndpoint::stop() {
    transport_.setActive(false);
}

bool ServerEndpoint::reply(const Inbound& to, std::span<const std::uint8_t> record) {
    if (!seal(record)) return false;
    // Charges as if the transport used all its sends: a sealed record of 468 bytes counts as 500
    // times kMaxSends.
    const std::size_t worstCase =
        (wire_.size() + kFragmentOverheadBytes) * static_cast<std::size_t>(TPackUdp::kMaxSends);
    if (!budget_.spend(to.address, worstCase, loop_.tick())) {
        ++withheld_;
        return false;
    }
    transport_.send(to.address, to.port, wire_);
    return true;
}

// Spends no budget, unlike reply.
bool ServerEndpoint::send(std::uint32_t address, std::uint16_t port,
                          std::span<const std::uint8_t> record) {
    if (!seal(record)) return false;
    transport_.send(address, port, wire_);
    return true;
}

// Every answer of the server goes out here: a record that a builder made too long is a fault
// to log, never one that may end the process from the loop thread.
bool ServerEndpoint::seal(std::span<const std::uint8_t> record) {
    sealRecord(cipher_, record, wire_);
    if (wire_.size() <= packudp::kMaxMessageBytes) return true;
    ++oversized_;
    logEvent("record " + std::to_string(recordCommand(record)) + " of " +
             std::to_string(record.size()) + " bytes is too long for one message, not sent");
    return false;
}

void ServerEndpoint::receive(std::uint32_t address, std::uint16_t port,
                             std::span<const std::uint8_t> wire) {
    // Checked before decryption, so a full queue costs no cipher work.
    if (waiting_.load() >= kMaxWaiting) {
        ++dropped_;
        return;
    }
    auto record = openRecord(cipher_, wire);
    if (!record) {
        ++dropped_;
        return;
    }
    // Raised before posting, so that the loop cannot lower it first.
    ++waiting_;
    loop_.post([this, inbound = Inbound{address, port, std::move(*record)}] {
        --waiting_;
        dispatch(inbound);
    });
}

void ServerEndpoint::dispatch(const Inbound& inbound) {
    const auto found = routes_.find(recordCommand(inbound.record));
    if (found == routes_.end() || inbound.record.size() < found->second.minimumBytes) {
        ++dropped_;
        return;
    }
    // Earned before the handler runs, so its reply can already spend it. Unknown or short records
    // earn nothing.
    budget_.earn(inbound.address, inbound.record.size(), loop_.tick());
    found->second.handler(inbound);
}

}  // namespace kiv
