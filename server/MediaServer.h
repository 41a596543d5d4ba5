#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "server/MediaAuthority.h"
#include "server/MediaOutbox.h"
#include "server/MediaRelay.h"
#include "transport/uUdp.h"

namespace kiv {

// The media port: publishers register (3000) and send their streams here, receivers ask for
// a member's stream (1501) and are told the relay, which is this same socket; they subscribe
// (1001, 1002) and ask for resends there.
//
// Threads: the socket's receive thread relays data straight away; registrations go to the
// loop thread, where the authority is asked, the answer sent and the grant made; the loop's
// timers ask publishers for losses every 100 ms and sweep once a second. One lock guards the
// relay, which both threads use. A datagram without a valid login key gets no answer; the
// answers to keyed ones go only to the address the key's session logged in from.
class MediaServer {
public:
    static constexpr std::uint32_t kLossIntervalMs = 100;
    static constexpr std::uint32_t kSweepIntervalMs = 1000;
    // Registrations waiting for the loop thread; past it they are dropped at the door.
    static constexpr int kMaxWaiting = 256;
    static constexpr int kBufferBytes = 4 << 20;
    static constexpr std::uint8_t kRefused = 1;

    MediaServer(EventLoop& loop, MediaAuthority& authority, std::uint32_t capBytesPerSecond);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // Throws TUDPException when the port cannot be bound. The relay that 1502 names is this
    // socket at `relayAddress`, unless setRelay says otherwise.
    void start(std::uint32_t localAddress, std::uint16_t port, std::uint32_t relayAddress);
    void stop();
    std::uint16_t boundPort() const { return socket_.boundPort(); }

    // Where 1502 sends receivers from now on (a relay in front of this one).
    void setRelay(std::uint32_t address, std::uint16_t port);
    // The user lost his mic: nothing of his is relayed from now on. Any thread.
    void dropPublisher(std::int32_t userId);
    // Bytes per second a publisher may send.
    void setCap(std::uint32_t bytesPerSecond);

    struct Statistics {
        MediaCounters counters;
        std::size_t publishers = 0;
        std::size_t subscriptions = 0;
        std::size_t grants = 0;
        std::uint64_t sent = 0;
        std::uint64_t sendsDropped = 0;  // the send buffer was full
        std::uint64_t registrationsDropped = 0;
        std::uint64_t publishAccepted = 0;
        std::uint64_t publishRefused = 0;
        std::uint64_t receiveGranted = 0;
        std::uint64_t receiveRefused = 0;
        std::uint64_t noKey = 0;  // registrations left unanswered
    };
    // Any thread.
    Statistics statistics() const;
    // One "name value" line per figure, for the operator.
    std::string statisticsText() const;

private:
    using Registration = std::array<std::uint8_t, media_registration::kBytes>;

    void receiveBatch(std::span<const UdpDatagram> batch);
    bool isRegistration(std::span<const std::uint8_t> bytes) const;
    void onRegistration(std::uint32_t address, std::uint16_t port, const Registration& bytes);
    void onPublish(std::uint32_t address, std::uint16_t port, const MediaRegistration& request);
    void onReceive(std::uint32_t address, std::uint16_t port, const MediaRegistration& request);
    void flush(std::span<const UdpDatagram> datagrams);
    void askForLosses();
    void sweep();

    EventLoop& loop_;
    MediaAuthority& authority_;
    TUDP socket_;
    mutable std::mutex mutex_;
    MediaRelay relay_;                // guarded by mutex_
    MediaOutbox outbox_;              // guarded by mutex_
    std::uint32_t relayAddress_ = 0;  // guarded by mutex_
    std::uint16_t relayPort_ = 0;     // guarded by mutex_
    std::uint64_t sendsDropped_ = 0;  // guarded by mutex_
    std::atomic<int> waiting_{0};
    std::atomic<std::uint64_t> registrationsDropped_{0};
    // Counted on the loop thread, read on any.
    std::atomic<std::uint64_t> publishAccepted_{0};
    std::atomic<std::uint64_t> publishRefused_{0};
    std::atomic<std::uint64_t> receiveGranted_{0};
    std::atomic<std::uint64_t> receiveRefused_{0};
    std::atomic<std::uint64_t> noKey_{0};
    Timer lossTimer_;
    Timer sweepTimer_;
};

}  // namespace kiv
