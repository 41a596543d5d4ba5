#pragma once

#include <cstdint>
#include <functional>

namespace kiv {

class EventLoop;
class TimerQueue;

// A periodic or single-shot timer on an event loop. Owned by whoever created it; destroying
// it stops it, also from inside its own handler. Used only on the loop's thread.
class Timer {
public:
    using Handler = std::function<void()>;

    Timer(EventLoop& loop, Handler handler);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setInterval(std::uint32_t ms) { intervalMs_ = ms; }
    std::uint32_t interval() const { return intervalMs_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

    // (Re)arms the timer one interval from now; a running timer starts over.
    void start();
    void start(std::uint32_t ms);
    void stop();
    // The "enabled" state: armed and not stopped. A periodic timer stays active while its
    // handler runs; a single-shot one is inactive by then.
    bool isActive() const { return active_; }

private:
    friend class TimerQueue;

    TimerQueue& queue_;
    Handler handler_;
    std::uint32_t intervalMs_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
    std::uint64_t dueMs_ = 0;
    std::uint64_t armSeq_ = 0;  // order of arming; breaks ties between equal due times
};

}  // namespace kiv
