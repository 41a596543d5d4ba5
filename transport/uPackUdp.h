#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "foundation/uBlockMemoryMng.h"
#include "foundation/uDataStructure.h"
#include "transport/FragmentKeyMemory.h"
#include "transport/PackUdpWire.h"
#include "transport/uUdp.h"

namespace kiv {

// Reliable messages over UDP: a message is cut into fragments of at most 800 bytes, each
// resent on a rising schedule until acknowledged (at most four sends, then silently dropped);
// received fragments are acknowledged, deduplicated and reassembled per sender, and each whole
// message reaches OnReceive once. Datagrams without the layer's marker pass through raw.
//
// The socket hands over what arrived in batches: every message of a batch is delivered first,
// then the batch's acknowledgements go out in one system call; a message's fragments are
// filed as pending and then sent in one call. Each activation starts the packet and message
// ids at a random value, so a peer can tell a new link on a port it saw a moment ago from
// the one before it; an acknowledgement counts only from the address the fragment went to.
//
// Threads: send() on the owner's thread, the resend timer on the owner's event loop, reception
// on the socket's receive thread. The pending lock guards the fragments awaiting an
// acknowledgement, the reassembly lock the partial messages; the two are never held together.
class TPackUdp {
public:
    // Runs on the receive thread; the bytes are valid only during the call.
    using ReceiveHandler =
        std::function<void(TPackUdp& sender, std::uint32_t address,
                           std::span<const std::uint8_t> message, std::uint16_t port)>;

    static constexpr std::uint32_t kResendIntervalMs = 500;
    static constexpr int kMaxSends = 4;
    static constexpr std::uint32_t kPartialMessageLifetimeMs = 600000;
    // A peer waits for each message's acknowledgements before it gives up on it, so only a few
    // of its messages are ever incomplete at once; more from one sender key is a flood, and its
    // oldest gives way.
    static constexpr int kMaxPartialsPerSender = 16;
    // Room for every member of a full server to have a couple of messages under way; beyond it
    // the oldest of anyone's gives way, so that spoofed senders cannot grow the table without
    // bound whatever the budget.
    static constexpr int kMaxPartialMessages = 8192;
    // Stale partial messages dropped per resend tick at most: a sweep never holds the loop
    // long, and a full table of stale ones is gone in kMaxPartialMessages / kSweepBatch ticks.
    static constexpr int kSweepBatch = 256;
    // What a partial message costs besides its buffer: its record in the pool and its entry in
    // the sender table, rounded up; the buffer is charged as the heap hands it out.
    static constexpr std::size_t kPartialBookkeepingBytes = 160;

    explicit TPackUdp(EventLoop& loop);
    ~TPackUdp();
    TPackUdp(const TPackUdp&) = delete;
    TPackUdp& operator=(const TPackUdp&) = delete;

    // Set while inactive.
    ReceiveHandler OnReceive;
    // Optional: runs on the receive thread after the messages of one batch were handed to
    // OnReceive, so that an owner can wake its own thread once per batch.
    std::function<void()> OnBatchDone;

    std::uint16_t port() const { return endpoint_.port(); }
    void setPort(std::uint16_t port) { endpoint_.setPort(port); }
    std::uint16_t boundPort() const { return endpoint_.boundPort(); }

    bool active() const { return endpoint_.active(); }
    // Deactivating forgets every pending fragment, partial message and remembered key, and
    // restarts the id counters.
    void setActive(bool active);

    // Copies `message` (at most 65535 bytes; longer ones are refused with std::length_error)
    // and sends it reliably. Loss is not reported.
    void send(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> message);

    TqzUDPSocket& socket() { return endpoint_.socket(); }

    // Drops every fragment still awaiting an acknowledgement from (address, port) and returns
    // how many: for an owner whose peer has said goodbye, so that resends meant for it do not
    // reach whichever socket takes its port next.
    int forgetPeer(std::uint32_t address, std::uint16_t port);

    // Caps the bytes held by partial messages of all senders together, bookkeeping included
    // (partialMessageCost); when a new message would pass the cap, the oldest partial messages
    // are dropped first. 0 (the default) leaves them bounded only by the count caps and the
    // ten-minute sweep. A server sets it, so that a flood of first fragments cannot take its
    // memory.
    void setPartialMessageBudget(std::size_t bytes);
    // The memory one partial message of `totalLength` bytes holds, as the budget counts it.
    static std::size_t partialMessageCost(std::size_t totalLength);

    // The receive path for one datagram, or a batch, as the socket's receive thread runs it.
    // Public so that a fuzzer can feed datagrams without a socket.
    void handleDatagram(std::uint32_t address, std::uint16_t port,
                        std::span<const std::uint8_t> bytes);
    void handleBatch(std::span<const UdpDatagram> batch);

    // For diagnostics and tests.
    int pendingFragments() const;
    int partialMessages() const;
    // The budget's count: partialMessageCost summed over the partial messages.
    std::size_t partialMessageBytes() const;
    std::uint64_t partialEvictions() const { return partialEvictions_; }
    std::uint64_t handlerFailures() const { return handlerFailures_; }
    // Fragments forgotten after their last send without an acknowledgement: an owner that
    // watches its peer's health reads this.
    std::uint64_t givenUpFragments() const { return givenUp_; }

private:
    struct Fragment;
    struct PartialMessage;

    void handleOne(const UdpDatagram& datagram, Tick now);
    void onFragment(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes,
                    Tick now);
    void settleAcks(std::span<const UdpDatagram> batch);
    void reassemble(std::uint32_t address, std::uint16_t port,
                    const packudp::FragmentHeader& header, const std::uint8_t* payload);
    PartialMessage* findOrCreatePartial(std::uint32_t key, const packudp::FragmentHeader& header);
    PartialMessage* chainOf(std::uint32_t key) const;
    bool makeRoomFor(std::size_t cost);
    void evictOldestOf(PartialMessage* chain);
    void unlinkPartial(PartialMessage* node);
    void deliver(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> message);
    Fragment* makeFragment(std::uint32_t address, std::uint16_t port,
                           const packudp::FragmentHeader& header, const std::uint8_t* payload,
                           Tick now);
    void onResendTimer();
    void resendDue(Tick now);
    void sweepStalePartials(Tick now, int limit);
    void clearTables();

    EventLoop& loop_;
    TUDP endpoint_;
    Timer resendTimer_;
    std::int32_t packetCounter_ = 0;      // owner's thread only
    std::int32_t messageCounter_ = 0;     // owner's thread only
    std::vector<Fragment*> sending_;      // owner's thread only: one message's fragments
    std::vector<UdpDatagram> outgoing_;   // owner's thread only: the same, as datagrams
    std::vector<UdpDatagram> resending_;  // guarded by pendingMutex_
    std::vector<Fragment*> due_;          // guarded by pendingMutex_

    mutable std::mutex pendingMutex_;
    THashList pending_{1000};  // packet id -> Fragment*; guarded by pendingMutex_
    TBlockMemoryMng fragmentPool_;

    mutable std::mutex reassemblyMutex_;
    THashList partials_{1000};  // sender key -> first PartialMessage*; guarded by reassemblyMutex_
    int partialCount_ = 0;      // guarded by reassemblyMutex_
    std::size_t partialBytes_ = 0;             // guarded by reassemblyMutex_
    std::size_t partialBudgetBytes_ = 0;       // guarded by reassemblyMutex_; 0 = no budget
    PartialMessage* oldestPartial_ = nullptr;  // guarded by reassemblyMutex_
    PartialMessage* newestPartial_ = nullptr;  // guarded by reassemblyMutex_
    std::atomic<std::uint64_t> partialEvictions_{0};
    TBlockMemoryMng partialPool_;

    FragmentKeyMemory seenFragments_;  // receive thread only (and emptied while inactive)
    // Receive thread only: the batch's acknowledgements to send.
    std::vector<std::array<std::uint8_t, packudp::kAckBytes>> ackImages_;
    std::vector<UdpDatagram> acksToSend_;
    std::atomic<std::uint64_t> handlerFailures_{0};
    std::atomic<std::uint64_t> givenUp_{0};
};

}  // namespace kiv
