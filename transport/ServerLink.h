#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "transport/uPackUdp.h"

namespace kiv {

// One conversation with a hall or room server: records are sealed and sent reliably; what the
// server sends is opened and checked on the receive thread and queued for the owner's thread,
// which takes one record at a time off the queue.
class ServerLink {
public:
    using Record = std::vector<std::uint8_t>;

    ServerLink(EventLoop& loop, const TEncrypt& cipher);
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Binds an ephemeral port and starts reception.
    void open();
    void close();
    bool isOpen() const { return transport_.active(); }

    void setServer(std::uint32_t address, std::uint16_t port);
    // Seals the record and sends it to the server. Only on the owner's thread.
    void send(std::span<const std::uint8_t> record);
    // The oldest accepted record, if any.
    std::optional<Record> takeRecord();

    // For diagnostics and tests.
    std::uint64_t droppedRecords() const { return dropped_; }
    TPackUdp& transport() { return transport_; }

private:
    void accept(std::span<const std::uint8_t> wire);

    const TEncrypt& cipher_;
    TPackUdp transport_;
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    std::vector<std::uint8_t> wire_;  // owner's thread: reused for every send

    std::mutex inboundMutex_;
    std::deque<Record> inbound_;  // guarded by inboundMutex_
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace kiv
