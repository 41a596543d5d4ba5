/*
 * Runs posted tasks and due timers on the thread that calls run(), and sleeps in poll between
 * rounds. post() queues a task and then writes to the eventfd, so a wait that has begun or is
 * about to begin ends at once. quit() wakes the loop the same way.
 */
#include "foundation/PollEventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "foundation/MonotonicClock.h"

namespace kiv {

PollEventLoop::PollEventLoop() : timers_(monotonicMs) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PollEventLoop::~PollEventLoop() {
    ::close(wakeFd_);
}

Tick PollEventLoop::tick() const {
    return static_cast<Tick>(monotonicMs());
}

void PollEventLoop::post(Task task) {
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing is lost if this write fails.
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void PollEventLoop::quit() {
    // The flag is set before the wake-up, so the loop sees it once the empty task has woken it.
    quit_ = true;
    post([] {});
}

void PollEventLoop::run() {
    // A quit() that came before run() still counts; it is used up when run() returns.
    while (!quit_) {
        runPosted();
        if (quit_) break;
        timers_.fireAllDue(timers_.now());
        if (quit_) break;
        wait(msUntilNextTimer());
    }
    quit_ = false;
}

int PollEventLoop::msUntilNextTimer() const {
    const auto due = timers_.nextDue();
    // poll takes a negative timeout as no limit; only a post then ends the wait.
    if (!due) return -1;
    const std::uint64_t now = timers_.now();
    if (*due <= now) return 0;
    const std::uint64_t wait = *due - now;
    // A capped wait merely wakes early, and the next round works out what is left.
    return wait > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                  : static_cast<int>(wait);
}

void PollEventLoop::wait(int timeoutMs) {
    pollfd fd{wakeFd_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) > 0) {
        std::uint64_t count = 0;
        // Reading resets the counter to zero; otherwise every later poll would return at once.
        [[maybe_unused]] auto readBytes = ::read(wakeFd_, &count, sizeof count);
    }
}

void PollEventLoop::runPosted() {
    {
        std::lock_guard lock(tasksMutex_);
        // Swapping keeps the lock short. Tasks posted by a running task land in tasks_ for the
        // next round, so timers get their turn in between.
        running_.swap(tasks_);
    }
    for (Task& task : running_) task();
    running_.clear();
}

}  // namespace kiv
