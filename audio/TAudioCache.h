#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"

namespace kiv {

// One stream's jitter cache: packets in any order from the receive thread, out on the loop's
// 10 ms tick in timestamp order, each at its sender time plus a fixed delay after the stream's
// first arrival. A missing packet is skipped; nothing corrects clock drift.
class TAudioCache {
public:
    using Output = std::function<void(std::span<const std::uint8_t> packet)>;

    static constexpr std::int32_t kDefaultDelayMs = 1000;
    static constexpr std::uint32_t kTickMs = 10;
    // Oldest packet this far from its due time, either way: the stream is taken as a new one.
    static constexpr std::int64_t kResetMs = 10000;

    explicit TAudioCache(EventLoop& loop);
    TAudioCache(const TAudioCache&) = delete;
    TAudioCache& operator=(const TAudioCache&) = delete;

    // Start forgets the base; stop drops every cached packet. Loop thread.
    void start();
    void stop();

    // Any thread. The timestamp is the one the packet's header carries (read and checked by
    // the caller); the packet is copied whole. The position in the cache, or -1 when stopped or
    // when a packet with the same timestamp is cached.
    int add(std::int32_t timestamp, std::span<const std::uint8_t> packet);

    void setDelay(std::int32_t ms);
    void setOutput(Output output) { output_ = std::move(output); }

    std::size_t size() const;
    bool isRunning() const;
    std::int32_t delay() const;
    // The base packet's arrival tick minus its stamp; nothing until a packet set the base.
    std::optional<std::int32_t> baseTransit() const;

private:
    struct Item {
        std::int32_t timestamp;
        std::vector<std::uint8_t> packet;
    };

    void onTick();

    EventLoop& loop_;
    Timer timer_;
    Output output_;

    mutable std::mutex mutex_;
    std::vector<Item> items_;                 // guarded by mutex_; oldest first
    bool running_ = false;                    // guarded by mutex_
    bool hasBase_ = false;                    // guarded by mutex_
    std::int32_t baseTimestamp_ = 0;          // guarded by mutex_
    Tick baseTick_ = 0;                       // guarded by mutex_
    std::int32_t delayMs_ = kDefaultDelayMs;  // guarded by mutex_
};

}  // namespace kiv
