/*
 * Holds packets back so that uneven arrival is evened out before play-out. The first packet after
 * a start or reset ties the sender's clock to the local tick, and later due times are reckoned
 * from that pair. Adding keeps the list sorted; the timer looks only at its front and passes on at
 * most one packet per tick.
 */
#include "audio/TAudioCache.h"

namespace kiv {

TAudioCache::TAudioCache(EventLoop& loop) : loop_(loop), timer_(loop, [this] { onTick(); }) {
    timer_.setInterval(kTickMs);
}

void TAudioCache::start() {
    {
        std::lock_guard lock(mutex_);
        hasBase_ = false;
        running_ = true;
    }
    timer_.start();
}

void TAudioCache::stop() {
    // Stopped first, so that no further tick is scheduled while the cache is emptied.
    timer_.stop();
    std::lock_guard lock(mutex_);
    running_ = false;
    items_.clear();
}

int TAudioCache::add(std::int32_t timestamp, std::span<const std::uint8_t> packet) {
    std::lock_guard lock(mutex_);
    if (!running_) return -1;
    if (!hasBase_) {
        hasBase_ = true;
        baseTimestamp_ = timestamp;
        baseTick_ = loop_.tick();
    }
    // Sender timestamps, like ticks, are compared by their difference.
    auto at = items_.begin();
    for (; at != items_.end(); ++at) {
        if (at->timestamp == timestamp) return -1;
        if (tickDiff(static_cast<Tick>(at->timestamp), static_cast<Tick>(timestamp)) > 0) break;
    }
    // Taken before the insert, which invalidates the iterator.
    const auto position = at - items_.begin();
    items_.insert(at, Item{timestamp, std::vector<std::uint8_t>(packet.begin(), packet.end())});
    return static_cast<int>(position);
}

void TAudioCache::setDelay(std::int32_t ms) {
    std::lock_guard lock(mutex_);
    delayMs_ = ms;
}

std::size_t TAudioCache::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

bool TAudioCache::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::int32_t TAudioCache::delay() const {
    std::lock_guard lock(mutex_);
    return delayMs_;
}

std::optional<std::int32_t> TAudioCache::baseTransit() const {
    std::lock_guard lock(mutex_);
    if (!hasBase_) return std::nullopt;
    return tickDiff(baseTick_, static_cast<Tick>(baseTimestamp_));
}

void TAudioCache::onTick() {
    if (!output_) return;
    std::vector<std::uint8_t> packet;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || items_.empty()) return;
        const auto& oldest = items_.front();
        // With a base stamp of 5000 that arrived at tick 20000 and a delay of 1000, a packet
        // stamped 5100 is due at 5100 + 1000 + 20000 - 5000 = 21100.
        const Tick due = static_cast<Tick>(oldest.timestamp) + static_cast<Tick>(delayMs_) +
                         baseTick_ - static_cast<Tick>(baseTimestamp_);
        const std::int64_t early = tickDiff(due, loop_.tick());
        if (early > kResetMs || early < -kResetMs) {
            // The sender restarted its clock or we stalled: start over with the next packet.
            items_.clear();
            hasBase_ = false;
            return;
        }
        if (early > 0) return;
        packet = std::move(items_.front().packet);
        items_.erase(items_.begin());
    }
    // Called after the lock is released, so the handler may use the cache itself and a slow one
    // does not hold up the receive thread.
    output_(packet);
}

}  // namespace kiv
