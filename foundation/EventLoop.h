#pragma once

#include <functional>

#include "foundation/Tick.h"

namespace kiv {

class TimerQueue;

// The one thread that runs every timer and message handler of an owner. Implementations: the
// manual loop with virtual time (tests), the poll loop (server, bot) and the Qt loop (app).
class EventLoop {
public:
    using Task = std::function<void()>;

    virtual ~EventLoop() = default;

    // Queues a task to run on the loop's thread. Safe to call from any thread.
    virtual void post(Task task) = 0;

    // The millisecond tick. Safe to call from any thread.
    virtual Tick tick() const = 0;

    // The timers of this loop; only touched on the loop's thread.
    virtual TimerQueue& timers() = 0;
};

}  // namespace kiv
