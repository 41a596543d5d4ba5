#pragma once

#include <mutex>

#include "foundation/EventLoop.h"

namespace kiv {

// A strictly increasing millisecond stamp for media frames: the loop's tick, but never less
// than the last stamp plus one, so two frames taken within the same tick keep their order.
// Shared by the capture threads, hence the lock.
class TGetTick {
public:
    explicit TGetTick(const EventLoop& loop) : loop_(loop) {}

    Tick next();

private:
    const EventLoop& loop_;
    std::mutex mutex_;
    bool started_ = false;  // guarded by mutex_
    Tick last_ = 0;         // guarded by mutex_
};

}  // namespace kiv
