#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

namespace kiv {

class Timer;

// Orders the armed timers of one loop by due time on a 64-bit millisecond time line that
// never wraps, and fires them. The loops differ only in where "now" comes from and how they
// wait; the firing rules live here once.
class TimerQueue {
public:
    using Clock = std::function<std::uint64_t()>;

    explicit TimerQueue(Clock clock) : clock_(std::move(clock)) {}
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    std::uint64_t now() const { return clock_(); }
    std::optional<std::uint64_t> nextDue() const;

    // Fires the earliest timer due at or before `now`; false when none is due. Equal due
    // times fire in the order the timers were armed.
    bool fireNext(std::uint64_t now);
    void fireAllDue(std::uint64_t now);

    // Called by the loop that wants to know when its wait must end (the Qt loop re-arms its
    // one native timer from here).
    void setScheduleChanged(std::function<void()> callback) {
        scheduleChanged_ = std::move(callback);
    }

private:
    friend class Timer;

    struct Entry {
        std::uint64_t dueMs;
        std::uint64_t seq;
        Timer* timer;
        bool operator<(const Entry& o) const {
            return std::tie(dueMs, seq) < std::tie(o.dueMs, o.seq);
        }
    };

    void arm(Timer& timer, std::uint64_t dueMs);
    void disarm(Timer& timer);
    void forget(Timer& timer);
    void rearmPeriodic(Timer& timer, std::uint64_t firedDue, std::uint64_t now);

    Clock clock_;
    std::set<Entry> armed_;
    std::uint64_t nextSeq_ = 1;
    Timer* firing_ = nullptr;  // cleared if the timer is destroyed inside its own handler
    std::function<void()> scheduleChanged_;
};

}  // namespace kiv
