/*
 * Tasks and timers share one virtual clock: post() queues work under the mutex, and advance()
 * alternates between draining that queue and firing the next due timer.
 */
#include "foundation/ManualEventLoop.h"

namespace kiv {

ManualEventLoop::ManualEventLoop(Tick startTick)
    : startTick_(startTick), timers_([this] { return elapsed_.load(); }) {}

void ManualEventLoop::post(Task task) {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
}

void ManualEventLoop::runPending() {
    for (;;) {
        Task task;
        {
            // The lock ends before the task runs, so a task may call post() itself without
            // deadlock.
            std::lock_guard lock(tasksMutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void ManualEventLoop::advance(std::uint32_t ms) {
    // The target is fixed first, so time a task or timer takes with spend() counts towards `ms`.
    const std::uint64_t target = elapsed_.load() + ms;
    runPending();
    for (;;) {
        const auto due = timers_.nextDue();
        if (!due || *due > target) break;
        // After a spend() the clock may already be past this due time, and it must not step back.
        if (*due > elapsed_.load()) elapsed_ = *due;
        timers_.fireNext(elapsed_.load());
        runPending();
    }
    if (elapsed_.load() < target) elapsed_ = target;
}

}  // namespace kiv
