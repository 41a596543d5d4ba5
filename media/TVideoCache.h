#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "media/TVideoCombinPackage.h"
#include "media/TVideoDecompress.h"

namespace kiv {

// One member's video jitter cache: fragments in any order from the receive thread, released
// on the loop's 3 ms tick in the sender's clock order a fixed delay after the stream began,
// glued into frames and decoded. After a lost frame or a failed decode nothing is shown until
// the next key frame.
class TVideoCache {
public:
    // The picture (header + 24-bit BGR rows bottom first), or empty for "no new picture".
    using Output = std::function<void(std::span<const std::uint8_t> picture)>;

    static constexpr std::uint32_t kTickMs = 3;
    static constexpr std::int32_t kDefaultDelayMs = 1000;
    // Nothing released or arrived for this long: the output hears "no picture" on every tick.
    static constexpr std::uint32_t kSilenceMs = 500;
    // Oldest fragment this far from its due time, either way: the stream is taken as new.
    static constexpr std::int64_t kResetMs = 10000;
    // The cache's own bound against a flood; past it the oldest fragments go, which the
    // frame numbers then show as a loss.
    static constexpr std::size_t kMaxFragments = 2000;
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    explicit TVideoCache(EventLoop& loop);
    ~TVideoCache();
    TVideoCache(const TVideoCache&) = delete;
    TVideoCache& operator=(const TVideoCache&) = delete;

    // Loop thread. Start waits for a key frame with a fresh decoder; stop drops everything.
    void start();
    void stop();

    // Any thread. The fragment is copied whole. Its position in the cache, or -1 when stopped,
    // malformed (under 37 bytes, or not 37 + its fragment length) or when a fragment with the
    // same timestamp is cached.
    int add(std::span<const std::uint8_t> fragment);

    // The local preview: one compressed frame straight to the decoder, on the capture thread.
    void decodeNow(std::span<const std::uint8_t> frame);

    void setDelay(std::int32_t ms);
    // Set before start; not changed while the timer runs.
    void setOutput(Output output) { output_ = std::move(output); }

    std::size_t size() const;
    std::size_t bytes() const;
    bool isRunning() const;
    bool waitingForKeyFrame() const;
    // Fragments dropped to keep the bound.
    std::uint64_t dropped() const;

private:
    struct Item {
        std::uint32_t timestamp;
        bool keyFrame;
        std::vector<std::uint8_t> fragment;
    };

    void onTick();
    void restart();
    void resetStream();
    void release(std::span<const std::uint8_t> frame);
    void decodeAndShow(std::span<const std::uint8_t> frame);
    void showNothing();

    EventLoop& loop_;
    Timer timer_;
    Output output_;
    TVideoCombinPackage combiner_;  // loop thread only
    TVideoDecompress decoder_;

    mutable std::mutex mutex_;
    std::deque<Item> items_;                  // guarded by mutex_; oldest first
    std::size_t bytes_ = 0;                   // guarded by mutex_
    std::uint64_t dropped_ = 0;               // guarded by mutex_
    bool running_ = false;                    // guarded by mutex_
    bool hasBase_ = false;                    // guarded by mutex_
    std::uint32_t baseTimestamp_ = 0;         // guarded by mutex_
    Tick baseTick_ = 0;                       // guarded by mutex_
    std::int32_t delayMs_ = kDefaultDelayMs;  // guarded by mutex_

    // Serialises the frame state, the decoder's output buffer and the output between the play
    // timer and the preview path; never held while mutex_ is taken. The output must not start
    // or stop its own cache.
    mutable std::mutex pathMutex_;
    std::int64_t lastFrame_ = -1;  // guarded by pathMutex_; wider than any frame number
    bool needKeyFrame_ = true;     // guarded by pathMutex_
    Tick lastOutput_ = 0;          // guarded by pathMutex_
};

}  // namespace kiv
