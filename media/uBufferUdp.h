#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "foundation/EventLoop.h"
#include "foundation/Tick.h"
#include "foundation/Timer.h"
#include "protocol/MediaMessages.h"
#include "transport/uUdp.h"

namespace kiv {

// A media endpoint: numbered packets on channels 1..32, each channel with a ring of the
// packets it sent last (to answer resend requests) and a table of the numbers it found
// missing (to ask for them again, at most twice, 500 ms apart, from a 100 ms timer on the
// loop). Datagrams that are neither well-formed data packets nor resend requests go to
// OnReceive as on a plain TUDP.
//
// Threads: OnData runs on the socket's receive thread with a view into the receive buffer,
// valid only during the call; the receive path allocates nothing. setActive and the timer
// belong to the loop's thread; sendData may come from any thread. Deactivating joins the
// receive thread, so no OnData runs after setActive(false) returns.
class TBufferUDP : public TUDP {
public:
    using DataHandler = std::function<void(std::uint32_t address, std::uint16_t port,
                                           std::span<const std::uint8_t> datagram)>;

    static constexpr std::size_t kChannels = kLastMediaChannel;
    static constexpr std::size_t kLossEntries = 1000;
    static constexpr std::int32_t kMaxRequests = 2;
    static constexpr std::uint32_t kRequestGapMs = 500;
    static constexpr std::uint32_t kResendIntervalMs = 100;
    static constexpr std::uint32_t kSilentChannelMs = 180000;
    static constexpr std::uint32_t kJumpLimit = 300;
    static constexpr std::int32_t kOwnPacketLimit = 10;
    static constexpr std::uint32_t kLastSequence = 0xFFFFFFFA;  // the next one is 0
    static constexpr std::size_t kDefaultSlotCount = 200;
    static constexpr std::size_t kDefaultSlotSize = 2048;

    // Every ring takes slotCount × slotSize bytes on its channel's first send.
    explicit TBufferUDP(EventLoop& loop, std::size_t slotCount = kDefaultSlotCount,
                        std::size_t slotSize = kDefaultSlotSize);
    ~TBufferUDP() override;

    // Set while inactive. Called for each accepted data packet, header included.
    DataHandler OnData;

    std::size_t maxPayload() const { return slotSize_ - media_packet::kHeaderBytes; }

    // Numbers, stores and sends one payload. Refused (false, nothing sent) for a channel
    // outside 1..32 or a payload longer than maxPayload(): never cut short on the wire.
    bool sendData(std::uint8_t channel, std::uint32_t address, std::uint16_t port,
                  std::span<const std::uint8_t> payload);

    // The payload and channel of a well-formed data packet; nothing otherwise.
    static std::optional<MediaDataPacket> unpack(std::span<const std::uint8_t> datagram) {
        return readMediaDataPacket(datagram);
    }

    void setActive(bool active) override;

    // The number the channel's next packet carries; activation starts every channel at 0.
    // Lets a long-running stream be replayed near the wrap in tests.
    void setNextSequence(std::uint8_t channel, std::uint32_t sequence);

    // What a channel holds now, for owners' statistics and tests.
    struct ChannelState {
        std::uint32_t nextSend = 0;
        std::uint32_t highest = 0;
        std::size_t openLosses = 0;
        bool hasRing = false;
    };
    ChannelState channelState(std::uint8_t channel) const;
    bool lossOpen(std::uint8_t channel, std::uint32_t sequence) const;
    // Data packets dropped as the endpoint's own coming back.
    std::uint64_t ownPacketsDropped() const;

protected:
    void doReadPack(std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes) override;

private:
    struct LossEntry {
        std::uint32_t sequence = 0;  // 0 = free
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        std::int32_t requests = 0;
        Tick lastRequest = 0;
    };
    struct Channel {
        std::unique_ptr<std::uint8_t[]> ring;  // slotCount × slotSize, on first send
        std::uint32_t nextSend = 0;
        std::uint32_t highest = 0;
        Tick lastReceived = 0;
        std::size_t openLosses = 0;  // lets the timer skip channels with nothing missing
        std::array<LossEntry, kLossEntries> losses{};
    };

    Channel& channel(std::uint8_t number) { return (*channels_)[number - 1]; }
    const Channel& channel(std::uint8_t number) const { return (*channels_)[number - 1]; }
    std::uint8_t* slot(Channel& c, std::uint32_t sequence) const {
        return c.ring.get() + (sequence % slotCount_) * slotSize_;
    }
    bool slotHolds(Channel& c, std::uint32_t sequence) const;
    void restartChannel(Channel& c);  // under the lock
    void clearLosses(Channel& c);     // under the lock
    bool takeDataPacket(std::uint32_t address, std::uint16_t port, const MediaDataPacket& packet);
    void answerResendRequest(std::uint32_t address, std::uint16_t port,
                             const ResendRequest& request);
    void onResendTimer();

    EventLoop& loop_;
    const std::size_t slotCount_;
    const std::size_t slotSize_;
    mutable std::mutex mutex_;
    // Preallocated once: 32 channels of counters and loss tables.
    std::unique_ptr<std::array<Channel, kChannels>> channels_;  // guarded by mutex_
    std::int32_t ownPackets_ = 0;                               // guarded by mutex_
    std::uint64_t ownPacketsDropped_ = 0;                       // guarded by mutex_
    Timer resendTimer_;
    bool inResendTick_ = false;
};

}  // namespace kiv
