#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/EventLoop.h"

namespace kiv {

// A few threads for the slow password hashes, so that no login, entry or registration holds
// up the loop. A job runs on a worker and returns the step that finishes it, which is posted
// back to the loop; a job must touch nothing the loop owns. The queue is bounded: a flood gets
// "busy" at once instead of a backlog that outlives it.
class PasswordWorkers {
public:
    using Finish = std::function<void()>;
    using Job = std::function<Finish()>;

    static constexpr std::size_t kDefaultQueueLimit = 512;

    PasswordWorkers(EventLoop& loop, int threads, std::size_t queueLimit = kDefaultQueueLimit);
    ~PasswordWorkers();
    PasswordWorkers(const PasswordWorkers&) = delete;
    PasswordWorkers& operator=(const PasswordWorkers&) = delete;

    // Any thread. False when `reserve` or fewer places are left in the queue: callers that
    // cannot prove who they are keep a reserve free for those who can.
    bool submit(Job job, std::size_t reserve = 0);
    // Waits for the running jobs and drops the queued ones; their finishing steps never run.
    void stop();
    std::size_t queued() const;
    bool stopping() const;
    std::size_t queueLimit() const { return queueLimit_; }

    // Threads for this machine: one core is left to the loop, and a few are plenty.
    static int defaultThreads();

private:
    void work();

    EventLoop& loop_;
    const std::size_t queueLimit_;
    std::shared_ptr<std::atomic<bool>> alive_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    std::vector<std::thread> threads_;
};

}  // namespace kiv
