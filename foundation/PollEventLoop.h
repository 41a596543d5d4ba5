#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/TimerQueue.h"

namespace kiv {

// The event loop of the server and the bot: waits on an eventfd with poll until the next timer
// is due or another thread posts a task.
class PollEventLoop final : public EventLoop {
public:
    PollEventLoop();
    ~PollEventLoop() override;
    PollEventLoop(const PollEventLoop&) = delete;
    PollEventLoop& operator=(const PollEventLoop&) = delete;

    void post(Task task) override;
    Tick tick() const override;
    TimerQueue& timers() override { return timers_; }

    // Runs tasks and timers on the calling thread until quit() is called (also when quit()
    // came before run()).
    void run();
    // Makes run() return after the task or timer now running. Safe from any thread.
    void quit();

private:
    void wait(int timeoutMs);
    void runPosted();
    int msUntilNextTimer() const;

    int wakeFd_ = -1;
    TimerQueue timers_;
    std::atomic<bool> quit_{false};
    std::mutex tasksMutex_;
    std::vector<Task> tasks_;  // guarded by tasksMutex_
    std::vector<Task> running_;
};

}  // namespace kiv
