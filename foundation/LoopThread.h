#pragma once

#include <future>
#include <thread>

#include "foundation/PollEventLoop.h"

namespace kiv {

// Runs a poll loop on a thread of its own for as long as it lives. Declare it after the
// objects whose timers run on the loop: they are then set up before the thread starts and
// torn down after it ends, so their timers are never touched from two threads.
class LoopThread {
public:
    explicit LoopThread(PollEventLoop& loop) : loop_(loop), thread_([this] { loop_.run(); }) {}
    ~LoopThread() {
        loop_.quit();
        thread_.join();
    }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Runs `task` on the loop and waits for its result.
    template <class Task>
    auto call(Task task) {
        std::packaged_task<decltype(task())()> packaged(std::move(task));
        auto result = packaged.get_future();
        loop_.post([&packaged] { packaged(); });
        return result.get();
    }

private:
    PollEventLoop& loop_;
    std::thread thread_;
};

}  // namespace kiv
