#include "foundation/TimerQueue.h"

#include "foundation/Timer.h"

namespace kiv {

std::optional<std::uint64_t> TimerQueue::nextDue() const {
    if (armed_.empty()) return std::nullopt;
    return armed_.begin()->dueMs;
}

bool TimerQueue::fireNext(std::uint64_t now) {
    if (armed_.empty() || armed_.begin()->dueMs > now) return false;
    const Entry entry = *armed_.begin();
    armed_.erase(armed_.begin());
    Timer& timer = *entry.timer;
    timer.active_ = !timer.singleShot_;

    firing_ = &timer;
    timer.handler_();
    const bool survived = firing_ == &timer;
    firing_ = nullptr;

    // Re-arm unless the handler destroyed, stopped or restarted the timer itself.
    if (survived && timer.active_ && timer.armSeq_ == entry.seq) {
        rearmPeriodic(timer, entry.dueMs, clock_());
    }
    return true;
}

void TimerQueue::fireAllDue(std::uint64_t now) {
    while (fireNext(now)) {
    }
}

// Keeps the timer's phase, but a handler that overran one or more intervals does not cause a
// burst of catch-up calls: missed periods are skipped.
void TimerQueue::rearmPeriodic(Timer& timer, std::uint64_t firedDue, std::uint64_t now) {
    const std::uint64_t interval = timer.intervalMs_ == 0 ? 1 : timer.intervalMs_;
    std::uint64_t due = firedDue + interval;
    if (due <= now) due += ((now - due) / interval + 1) * interval;
    arm(timer, due);
}

void TimerQueue::arm(Timer& timer, std::uint64_t dueMs) {
    if (timer.active_) armed_.erase(Entry{timer.dueMs_, timer.armSeq_, &timer});
    timer.active_ = true;
    timer.dueMs_ = dueMs;
    timer.armSeq_ = nextSeq_++;
    armed_.insert(Entry{dueMs, timer.armSeq_, &timer});
    if (scheduleChanged_) scheduleChanged_();
}

void TimerQueue::disarm(Timer& timer) {
    if (!timer.active_) return;
    armed_.erase(Entry{timer.dueMs_, timer.armSeq_, &timer});
    timer.active_ = false;
    if (scheduleChanged_) scheduleChanged_();
}

void TimerQueue::forget(Timer& timer) {
    if (firing_ == &timer) firing_ = nullptr;
}

}  // namespace kiv
