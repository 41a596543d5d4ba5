/*
 * Runs queued jobs on a fixed set of threads and posts the step each job returns to the event
 * loop. Submitting adds to the queue under the mutex and wakes one thread; workers take jobs in
 * order and run them outside the lock. Stopping empties the queue, joins the threads and clears a
 * shared flag that each posted step reads before it runs.
 */
#include "server/PasswordWorkers.h"

#include <algorithm>

namespace kiv {

PasswordWorkers::PasswordWorkers(EventLoop& loop, int threads, std::size_t queueLimit)
    : loop_(loop),
      queueLimit_(queueLimit == 0 ? 1 : queueLimit),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
    for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { work(); });
}

PasswordWorkers::~PasswordWorkers() {
    stop();
}

int PasswordWorkers::defaultThreads() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may report 0, which gives -1 and is raised to 1; 4 cores give 3
    // threads, 16 give 4.
    return std::clamp(cores - 1, 1, 4);
}

bool PasswordWorkers::submit(Job job, std::size_t reserve) {
    {
        std::lock_guard lock(mutex_);
        // With a limit of 512 and a reserve of 100, jobs are refused once 412 are waiting. Running
        // jobs have left the queue and do not count.
        if (stopping_ || jobs_.size() + reserve >= queueLimit_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void PasswordWorkers::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        jobs_.clear();
        // Steps already posted must not reach owners that are going away.
        alive_->store(false);
    }
    wake_.notify_all();
    // Joined without the lock held, because a waiting worker must retake the mutex to see
    // stopping_.
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

std::size_t PasswordWorkers::queued() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool PasswordWorkers::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void PasswordWorkers::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Finish finish = job();
        if (!finish) continue;
        // The step holds its own share of the flag, so it can still read it after this object is
        // destroyed.
        loop_.post([alive = alive_, finish = std::move(finish)] {
            if (alive->load()) finish();
        });
    }
}

}  // namespace kiv
