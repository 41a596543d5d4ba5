#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "server/AnswerBudget.h"
#include "transport/uPackUdp.h"

namespace kiv {

// One request as the loop thread handles it.
struct Inbound {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> record;  // opened plaintext, magic and code checked
};

// A server port: reliable datagrams in, each opened on the receive thread and handed to the
// loop thread, where a table by command code picks its handler. Requests shorter than their
// command's length, with an unknown code, or arriving while too many wait, are dropped.
// Answers to an address that has not proven itself come out of the answer budget.
class ServerEndpoint {
public:
    using Handler = std::function<void(const Inbound&)>;

    // Whole requests waiting for the loop thread; past it a flood is dropped at the door.
    static constexpr int kMaxWaiting = 4096;
    // Partial messages of all senders together.
    static constexpr std::size_t kPartialBudgetBytes = std::size_t{4} << 20;
    // Room for a burst of requests while the receive thread is not scheduled (the system
    // caps it at its own maximum).
    static constexpr int kReceiveBufferBytes = 4 << 20;

    ServerEndpoint(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget);
    ~ServerEndpoint();
    ServerEndpoint(const ServerEndpoint&) = delete;
    ServerEndpoint& operator=(const ServerEndpoint&) = delete;

    void route(std::int32_t code, std::size_t minimumBytes, Handler handler);
    // Throws TUDPException when the port cannot be bound.
    void start(std::uint32_t localAddress, std::uint16_t port);
    void stop();
    std::uint16_t boundPort() const { return transport_.boundPort(); }

    // Loop thread only. False when the budget of an unproven address held it back, or when
    // the record is too long for one message.
    bool reply(const Inbound& to, std::span<const std::uint8_t> record);
    // For a proven session (an operator's order): no budget. False when the record is too
    // long for one message.
    bool send(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> record);

    // Drops the resends still owed to a member who has gone; returns how many.
    int forgetPeer(std::uint32_t address, std::uint16_t port) {
        return transport_.forgetPeer(address, port);
    }

    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t withheld() const { return withheld_; }
    std::uint64_t oversized() const { return oversized_; }

private:
    struct Route {
        std::size_t minimumBytes = 0;
        Handler handler;
    };

    void receive(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> wire);
    void dispatch(const Inbound& inbound);
    // Seals the record into wire_; false (logged and counted) when it does not fit one message.
    bool seal(std::span<const std::uint8_t> record);

    EventLoop& loop_;
    const TEncrypt& cipher_;
    AnswerBudget& budget_;
    TPackUdp transport_;
    std::unordered_map<std::int32_t, Route> routes_;  // fixed before start()
    std::vector<std::uint8_t> wire_;                  // loop thread: reused for every send
    std::atomic<int> waiting_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::uint64_t withheld_ = 0;   // loop thread
    std::uint64_t oversized_ = 0;  // loop thread
};

}  // namespace kiv
