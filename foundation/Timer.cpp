/*
 * Passes start and stop to the loop's queue, which keeps a plain pointer to the timer, so the
 * destructor must withdraw it there.
 */
#include "foundation/Timer.h"

#include "foundation/EventLoop.h"
#include "foundation/TimerQueue.h"

namespace kiv {

Timer::Timer(EventLoop& loop, Handler handler)
    : queue_(loop.timers()), handler_(std::move(handler)) {}

Timer::~Timer() {
    stop();
    queue_.forget(*this);
}

void Timer::start() {
    queue_.arm(*this, queue_.now() + intervalMs_);
}

void Timer::start(std::uint32_t ms) {
    intervalMs_ = ms;
    start();
}

void Timer::stop() {
    queue_.disarm(*this);
}

}  // namespace kiv
