#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "foundation/Tick.h"

namespace kiv {

// The low-latency play-out delay: instead of a fixed second after the stream's first packet,
// just enough for the packets seen over the last few seconds, in stamp order (a resend that
// comes after its successors is left out). A packet's transit is its local
// arrival tick minus its sender stamp; the clocks differ, so only the spread counts. The cache
// plays a packet at its stamp plus the base packet's transit plus the delay, so the delay that
// lets 95 % of packets arrive in time is the 95th percentile of transit minus the base's
// transit; a margin covers the cache's 10 ms tick and what the window has not seen yet.
//
// The delay moves at most one chunk per step. When it grows the receiver plays that much
// silence first (the next chunk comes that much later); when it shrinks, the next chunks come
// early and the receiver leaves out of each at most one chunk's worth of what would wait in
// the mixer beyond a small slack (see QueuedSound), so the sound never jumps by more than one
// chunk. Same wire format: it works with every sender.
class AdaptiveDelay {
public:
    static constexpr std::int32_t kCeilingMs = 1000;
    static constexpr std::int32_t kMarginMs = 30;
    static constexpr std::uint32_t kWindowMs = 5000;
    static constexpr std::int32_t kMaxStepMs = 100;
    // Changes smaller than this are not worth a cut in the sound.
    static constexpr std::int32_t kDeadbandMs = 10;
    static constexpr std::size_t kMinSamples = 10;
    // A transit this far from the last one is a new stream: what came before says nothing.
    static constexpr std::int32_t kRestartMs = 10000;

    void observe(Tick arrival, std::int32_t senderStamp);
    void reset() { samples_.clear(); }

    // The delay the window asks for, for a cache whose base packet had `baseTransit`; nothing
    // until the window holds enough packets.
    std::optional<std::int32_t> target(std::int32_t baseTransit) const;
    // The next delay from `current`: towards the target by at most one step.
    std::int32_t next(std::int32_t current, std::int32_t baseTransit) const;

    std::size_t samples() const { return samples_.size(); }

    static std::int32_t transitOf(Tick arrival, std::int32_t senderStamp) {
        return tickDiff(arrival, static_cast<Tick>(senderStamp));
    }

    // How much of a chunk to leave out, given when its first sample would be heard behind what
    // is queued and when it is due: what lies beyond the slack, from the deadband on, at most
    // one chunk.
    static std::int32_t cutMs(Tick heardAt, Tick dueAt);
    // Sound kept queued ahead of the device: at least one device block, so that a chunk
    // released a little late by the loop still comes before the device needs it.
    static constexpr std::int32_t kSlackMs = 20;
    // The mixer's reserve for a low-latency stream, instead of its usual one: none, the slack
    // above already keeps a device block queued, and every gap would add a reserve for good.
    static constexpr std::int32_t kReserveMs = 0;

private:
    struct Sample {
        Tick arrival;
        std::int32_t transit;
    };
    std::deque<Sample> samples_;  // arrival order
    Tick newestStamp_ = 0;        // of the samples held
};

// How much sound waits in the mixer ahead of a device that plays in real time, from what was
// pushed and when. The mixer's own count would be exact; this one drifts with the sound card's
// clock against the tick (a few hundredths of a percent), which only makes the cut come a
// little earlier or later. It leaves out the silence the mixer plays before a stream's first
// samples, so no cut eats into the reserve that silence keeps.
class QueuedSound {
public:
    std::int32_t queuedMs(Tick now) const {
        if (!any_) return 0;
        const std::int64_t left = static_cast<std::int64_t>(ms_) - tickDiff(now, at_);
        return left > 0 ? static_cast<std::int32_t>(left) : 0;
    }
    void pushed(Tick now, std::int32_t ms) {
        ms_ = queuedMs(now) + ms;
        at_ = now;
        any_ = true;
    }
    void reset() { any_ = false; }

private:
    bool any_ = false;
    Tick at_ = 0;
    std::int32_t ms_ = 0;
};

}  // namespace kiv
