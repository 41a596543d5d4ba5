#include "audio/AdaptiveDelay.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kiv {

void AdaptiveDelay::observe(Tick arrival, std::int32_t senderStamp) {
    const std::int32_t transit = transitOf(arrival, senderStamp);
    if (!samples_.empty() &&
        std::abs(static_cast<std::int64_t>(transit) - samples_.back().transit) > kRestartMs)
        samples_.clear();
    // A packet that comes after a later one is a repair (a resend) or lost in reordering; it
    // says how long repairs take, not how late the stream runs, and would hold the delay at
    // the resend time.
    if (!samples_.empty() && tickDiff(static_cast<Tick>(senderStamp), newestStamp_) <= 0) return;
    newestStamp_ = static_cast<Tick>(senderStamp);
    samples_.push_back({arrival, transit});
    while (ticksSince(arrival, samples_.front().arrival) > kWindowMs) samples_.pop_front();
}

std::optional<std::int32_t> AdaptiveDelay::target(std::int32_t baseTransit) const {
    if (samples_.size() < kMinSamples) return std::nullopt;
    std::vector<std::int32_t> transits;
    transits.reserve(samples_.size());
    for (const Sample& s : samples_) transits.push_back(s.transit);
    // The smallest transit at or above 95 % of the window.
    const std::size_t at = (transits.size() * 95 + 99) / 100 - 1;
    std::nth_element(transits.begin(), transits.begin() + static_cast<std::ptrdiff_t>(at),
                     transits.end());
    const std::int64_t wanted = static_cast<std::int64_t>(transits[at]) - baseTransit + kMarginMs;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, kCeilingMs));
}

std::int32_t AdaptiveDelay::next(std::int32_t current, std::int32_t baseTransit) const {
    const std::optional<std::int32_t> wanted = target(baseTransit);
    if (!wanted) return current;
    const std::int32_t change = *wanted - current;
    if (std::abs(change) < kDeadbandMs) return current;
    return current + std::clamp(change, -kMaxStepMs, kMaxStepMs);
}

std::int32_t AdaptiveDelay::cutMs(Tick heardAt, Tick dueAt) {
    const std::int32_t beyond = tickDiff(heardAt, dueAt) - kSlackMs;
    if (beyond < kDeadbandMs) return 0;
    return std::min(beyond, kMaxStepMs);
}

}  // namespace kiv
