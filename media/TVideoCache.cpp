/*
 * Puts received fragments into sender order, holds them for a delay and turns them into pictures
 * for the output. add files each fragment under mutex_; onTick picks one action under mutex_, lets
 * go, then combines and decodes under pathMutex_, so a receiving thread does not wait for the
 * decoder. Preview frames skip the queue through decodeNow but share the decoder, frame count and
 * key-frame wait. The two mutexes are taken one after the other, never nested.
 */
#include "media/TVideoCache.h"

#include <iterator>

#include "protocol/MediaMessages.h"

namespace kiv {

TVideoCache::TVideoCache(EventLoop& loop) : loop_(loop), timer_(loop, [this] { onTick(); }) {
    timer_.setInterval(kTickMs);
}

TVideoCache::~TVideoCache() = default;

void TVideoCache::start() {
    {
        std::lock_guard path(pathMutex_);
        decoder_.start();
        combiner_.reset();
        lastFrame_ = -1;
        needKeyFrame_ = true;
        lastOutput_ = loop_.tick();
    }
    {
        std::lock_guard lock(mutex_);
        hasBase_ = false;
        running_ = true;
    }
    // Last, so the first tick finds the decoder, the counters and running_ ready.
    timer_.start();
}

void TVideoCache::stop() {
    timer_.stop();
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        items_.clear();
        bytes_ = 0;
    }
    // Waits for a preview decode in progress before the decoder is stopped.
    std::lock_guard path(pathMutex_);
    decoder_.stop();
    combiner_.reset();
}

// Unlike start, leaves the timer, running_ and lastOutput_ alone. It takes both mutexes itself, so
// the caller must hold neither.
void TVideoCache::resetStream() {
    {
        std::lock_guard lock(mutex_);
        items_.clear();
        bytes_ = 0;
        hasBase_ = false;
    }
    std::lock_guard path(pathMutex_);
    decoder_.start();
    combiner_.reset();
    lastFrame_ = -1;
    needKeyFrame_ = true;
}

int TVideoCache::add(std::span<const std::uint8_t> fragment) {
    const auto read = readVideoFragment(fragment);
    std::lock_guard lock(mutex_);
    if (!running_ || !read) return -1;
    const std::uint32_t timestamp = read->header.timestamp;
    if (!hasBase_) {
        hasBase_ = true;
        baseTimestamp_ = timestamp;
        baseTick_ = loop_.tick();
    }
    // Sender clocks, like ticks, are compared by their difference. New fragments belong at
    // the end nearly always, so the search runs from there.
    auto at = items_.end();
    // With 100, 120 and 140 cached, 130 steps over 140, stops at 120 and goes in at index 2.
    while (at != items_.begin()) {
        const auto before = std::prev(at);
        if (before->timestamp == timestamp) return -1;
        if (tickDiff(before->timestamp, timestamp) < 0) break;
        at = before;
    }
    // Worked out before the insert, which invalidates deque iterators.
    auto position = at - items_.begin();
    items_.insert(at, Item{timestamp, read->header.keyFrame(),
                           std::vector<std::uint8_t>(fragment.begin(), fragment.end())});
    bytes_ += fragment.size();
    // A single fragment stays even when it alone exceeds kMaxBytes.
    while (items_.size() > kMaxFragments || (bytes_ > kMaxBytes && items_.size() > 1)) {
        bytes_ -= items_.front().fragment.size();
        items_.pop_front();
        ++dropped_;
        --position;
    }
    // Below 0 the new fragment was itself dropped as the oldest; 0 is returned because -1 means
    // refused.
    return position < 0 ? 0 : static_cast<int>(position);
}

void TVideoCache::setDelay(std::int32_t ms) {
    std::lock_guard lock(mutex_);
    delayMs_ = ms;
}

std::size_t TVideoCache::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t TVideoCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

bool TVideoCache::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::uint64_t TVideoCache::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool TVideoCache::waitingForKeyFrame() const {
    std::lock_guard path(pathMutex_);
    return needKeyFrame_;
}

void TVideoCache::onTick() {
    if (!output_) return;
    enum class Step { Silence, Wait, Reset, Release } step = Step::Wait;
    std::vector<std::uint8_t> fragment;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        if (items_.empty()) {
            step = Step::Silence;
        } else {
            // Timestamp 5040, with base 5000 first seen at tick 90000 and a delay of 1000, is due
            // at tick 91040; early is positive before that.
            const Item& oldest = items_.front();
            const Tick due =
                oldest.timestamp + static_cast<Tick>(delayMs_) + baseTick_ - baseTimestamp_;
            const std::int64_t early = tickDiff(due, loop_.tick());
            if (early > kResetMs || early < -kResetMs) {
                step = Step::Reset;
            } else if (early <= 0) {
                // At most one fragment leaves per tick, so a backlog drains at 3 ms apiece.
                step = Step::Release;
                fragment = std::move(items_.front().fragment);
                bytes_ -= fragment.size();
                items_.pop_front();
            }
        }
    }
    switch (step) {
        case Step::Wait:
            return;
        case Step::Reset:
            // The sender restarted its clock, or we stalled: start over with what comes next.
            resetStream();
            return;
        case Step::Silence: {
            // Skipped while the preview path decodes: the loop thread never waits for it.
            std::unique_lock path(pathMutex_, std::try_to_lock);
            // lastOutput_ stays as it is, so the report repeats until a frame is released or
            // previewed.
            if (path && ticksSince(loop_.tick(), lastOutput_) > kSilenceMs) output_({});
            return;
        }
        case Step::Release: {
            std::lock_guard path(pathMutex_);
            // The frame is a view into the combiner's buffer, so it must be used before the next
            // add, under the same lock.
            if (const auto frame = combiner_.add(fragment)) release(*frame);
            return;
        }
    }
}

// pathMutex_ held.
void TVideoCache::release(std::span<const std::uint8_t> frame) {
    const auto header = readVideoFrameHeader(frame);
    if (!header) return;
    const std::int64_t number = header->frameNumber;
    if (lastFrame_ < 0) {
        lastFrame_ = number;
    } else {
        const std::int64_t expected = lastFrame_ + 1;
        // Last 7, now 10: frames 8 and 9 are lost and the decoder cannot build on them. A number
        // at or below the expected one counts as the next; decodeNow instead takes any mismatch as
        // a loss.
        if (number > expected) {
            needKeyFrame_ = true;
            lastFrame_ = number;
        } else {
            lastFrame_ = expected;
        }
    }
    // A key frame ends the wait at once, even when it is the one that revealed the gap.
    if (needKeyFrame_ && header->keyFrame()) needKeyFrame_ = false;
    if (needKeyFrame_) {
        showNothing();
        return;
    }
    decodeAndShow(frame);
}

// pathMutex_ held.
void TVideoCache::decodeAndShow(std::span<const std::uint8_t> frame) {
    lastOutput_ = loop_.tick();
    if (const auto picture = decoder_.decode(frame)) {
        output_(*picture);
    } else {
        needKeyFrame_ = true;
        output_({});
    }
}

// pathMutex_ held.
void TVideoCache::showNothing() {
    lastOutput_ = loop_.tick();
    output_({});
}

void TVideoCache::decodeNow(std::span<const std::uint8_t> frame) {
    if (!output_) return;
    const auto header = readVideoFrameHeader(frame);
    if (!header) return;
    std::lock_guard path(pathMutex_);
    const std::int64_t next = lastFrame_ + 1;
    // After start lastFrame_ is -1, so frame 0 follows on, yet it still has to be a key frame.
    if (next < 0 || next != header->frameNumber) {
        lastFrame_ = header->frameNumber;
        needKeyFrame_ = true;
    } else {
        lastFrame_ = next;
    }
    if (needKeyFrame_ && header->keyFrame()) needKeyFrame_ = false;
    // No blank goes out while waiting, unlike in release.
    if (needKeyFrame_) return;
    if (const auto picture = decoder_.decode(frame)) {
        // Counts as an output, so the play timer of a preview cache keeps quiet meanwhile.
        lastOutput_ = loop_.tick();
        output_(*picture);
    }
}

}  // namespace kiv
