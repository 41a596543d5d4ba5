#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "foundation/EventLoop.h"
#include "foundation/TimerQueue.h"

namespace kiv {

// An event loop on virtual time for tests: nothing happens until the test advances the clock,
// and then every due timer fires in due order at its own due time.
class ManualEventLoop final : public EventLoop {
public:
    explicit ManualEventLoop(Tick startTick = 0);

    void post(Task task) override;
    Tick tick() const override { return startTick_ + static_cast<Tick>(elapsed_.load()); }
    TimerQueue& timers() override { return timers_; }

    // Runs the posted tasks, then moves the clock forward by `ms`, firing each timer when the
    // clock reaches its due time (posted tasks run before each timer).
    void advance(std::uint32_t ms);
    // Moves the clock without firing anything: code that "takes" this long.
    void spend(std::uint32_t ms) { elapsed_ += ms; }
    // Runs the tasks posted so far, and those they post.
    void runPending();

private:
    Tick startTick_;
    std::atomic<std::uint64_t> elapsed_{0};
    TimerQueue timers_;
    std::mutex tasksMutex_;
    std::deque<Task> tasks_;  // guarded by tasksMutex_
};

}  // namespace kiv
