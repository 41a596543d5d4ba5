#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "audio/AdaptiveDelay.h"
#include "foundation/EventLoop.h"
#include "foundation/Timer.h"

namespace kiv {

class PlayoutSource;
class TAudioCache;
class TAudioReceive;

// One member's audio on the watching side: audio packets from the media transport go through
// the jitter cache, are decoded when due and play in this member's stream of the mixer; the
// level of what plays goes to OnVolumeChange ten times a second. The own panel's receiver
// (local) reports only the levels its sender gives it.
//
// packetIn may come from any thread (the transport's receive thread); everything else belongs
// to the loop's thread.
class TkivAudioRecv {
public:
    // A new stream of the process's mixer for a new chain; none (or a throw) leaves it silent.
    using SourceFactory = std::function<std::shared_ptr<PlayoutSource>()>;
    using VolumeHandler = std::function<void(TkivAudioRecv& sender, int volume)>;

    static constexpr std::uint32_t kLevelIntervalMs = 100;
    static constexpr std::int32_t kDefaultCacheMs = 1000;

    struct Counters {
        std::uint64_t accepted = 0;  // into the cache
        std::uint64_t refused = 0;   // malformed, duplicate, or while muted or stopped
        std::uint64_t played = 0;    // decoded and handed to the mixer
        std::uint64_t late = 0;      // came after a later chunk had played: dropped
        std::uint64_t undecodable = 0;
    };

    TkivAudioRecv(EventLoop& loop, SourceFactory sources);
    ~TkivAudioRecv();
    TkivAudioRecv(const TkivAudioRecv&) = delete;
    TkivAudioRecv& operator=(const TkivAudioRecv&) = delete;

    void start(std::int32_t userId, std::string nickname, std::uint16_t serverPort,
               std::uint32_t serverAddress, bool local);
    void stop();
    void mute() { active_ = false; }
    void unmute();

    // One channel-2 payload; refused unless active, well-formed and new to the cache.
    void packetIn(std::span<const std::uint8_t> packet);

    // The cache delay; a running cache takes it at once. Each start sets it back to 1000 ms.
    void setMaxCacheTick(std::int32_t ms);
    std::int32_t maxCacheTick() const { return maxCacheTick_; }

    // Off (the default): the fixed delay. On: the delay follows the measured arrival jitter,
    // at most the fixed one, a chunk at a time.
    void setLowLatency(bool on);
    bool lowLatency() const { return lowLatency_; }

    // A level from the sending side, for the own panel (and anyone else told directly).
    void reportLevel(int level);

    bool active() const { return active_; }
    bool hasAudioData() const { return hasAudioData_; }
    bool local() const { return local_; }
    std::int32_t userId() const { return userId_; }
    Counters counters() const;
    // The chain's stream in the mixer, or none.
    PlayoutSource* source() const;

    VolumeHandler OnVolumeChange;

private:
    void play(std::span<const std::uint8_t> packet);
    // The mixer's reserve for this stream: smaller with the low-latency delay.
    void applyReserve();
    void onLevelTimer();

    EventLoop& loop_;
    SourceFactory sources_;
    std::int32_t userId_ = 0;
    std::string nickname_;  // kept for the owner
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    bool local_ = false;
    bool started_ = false;
    std::atomic<bool> active_{false};
    std::atomic<bool> hasAudioData_{false};
    std::int32_t maxCacheTick_ = kDefaultCacheMs;
    bool lowLatency_ = false;
    std::optional<std::int32_t> lastPlayed_;  // the stamp of the last chunk played
    std::unique_ptr<Timer> levelTimer_;
    std::unique_ptr<TAudioReceive> chain_;

    mutable std::mutex packetMutex_;      // packetIn against start and stop
    std::unique_ptr<TAudioCache> cache_;  // guarded by packetMutex_ (the pointer)
    AdaptiveDelay adaptive_;              // guarded by packetMutex_
    QueuedSound queued_;                  // loop thread
    Counters counters_;                   // guarded by packetMutex_
};

}  // namespace kiv
