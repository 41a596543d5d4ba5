#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/SheddingQueue.h"
#include "foundation/kivEncrypt.h"
#include "transport/uPackUdp.h"

namespace kiv {

// A conversation with hall or room servers: records are sealed and sent reliably; what the
// servers send is opened and checked on the receive thread and queued, with the address it
// came from, for the owner's thread, which takes one record at a time off the queue.
//
// The owner may bound the queue: past its limit the oldest record that the owner's rule lets
// go is shed, so that an owner who falls behind loses old lines rather than memory without end.
class ServerLink {
public:
    using Record = std::vector<std::uint8_t>;
    // Whether a record may be shed. Runs on the receive thread, so it may look at nothing but
    // the record.
    using ShedRule = bool (*)(std::span<const std::uint8_t> record);

    struct InboundLimit {
        std::size_t records = SheddingQueue<int>::kUnlimited;
        ShedRule mayShed = nullptr;  // none: nothing is shed
    };
    struct ShedCount {
        std::int32_t code = 0;
        std::uint64_t records = 0;
    };

    struct Inbound {
        Record record;                    // opened and checked
        std::uint32_t sourceAddress = 0;  // socket byte order
        std::uint16_t sourcePort = 0;
    };

    ServerLink(EventLoop& loop, const TEncrypt& cipher);
    ServerLink(EventLoop& loop, const TEncrypt& cipher, InboundLimit limit);
    // Stops the receive thread first: it pushes into the queue below until it is joined.
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Binds an ephemeral port and starts reception.
    void open();
    void close();
    bool isOpen() const { return transport_.active(); }

    // The server that send() talks to.
    void setServer(std::uint32_t address, std::uint16_t port);
    // Seals the record and sends it to the server, or to any other. Only on the owner's
    // thread; nothing is sent while the link is closed.
    void send(std::span<const std::uint8_t> record);
    void sendTo(std::span<const std::uint8_t> record, std::uint32_t address, std::uint16_t port);
    // The oldest accepted record, if any.
    std::optional<Inbound> takeRecord();

    // For diagnostics and tests.
    std::uint64_t droppedRecords() const { return dropped_; }
    // Records accepted from any sender, and fragments the transport gave up on: what a
    // watch of the link's health compares from one look to the next.
    std::uint64_t acceptedRecords() const { return accepted_; }
    std::uint64_t givenUpFragments() const { return transport_.givenUpFragments(); }
    // Records shed from the queue, in all and by command (in the order first shed).
    std::uint64_t shedRecords() const { return shed_; }
    std::vector<ShedCount> shedByCommand() const;
    std::size_t inboundLength() const;
    TPackUdp& transport() { return transport_; }

private:
    void accept(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> wire);
    void countShed(const Record& record);  // under inboundMutex_

    const TEncrypt& cipher_;
    TPackUdp transport_;
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    std::vector<std::uint8_t> wire_;  // owner's thread: reused for every send

    const ShedRule mayShed_;
    mutable std::mutex inboundMutex_;
    SheddingQueue<Inbound> inbound_;        // guarded by inboundMutex_
    std::vector<ShedCount> shedByCommand_;  // guarded by inboundMutex_
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> accepted_{0};
    std::atomic<std::uint64_t> shed_{0};
};

}  // namespace kiv
