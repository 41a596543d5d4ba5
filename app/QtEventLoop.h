#pragma once

#include <QObject>
#include <QTimer>

#include <mutex>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/TimerQueue.h"

namespace kiv {

// The event loop of the Qt programs: tasks and timers run on the thread of the Qt event loop
// (the user-interface thread). One native single-shot QTimer is re-armed for the earliest
// due timer, so the firing rules are those of every other loop.
class QtEventLoop final : public QObject, public EventLoop {
public:
    explicit QtEventLoop(QObject* parent = nullptr);
    ~QtEventLoop() override;

    void post(Task task) override;
    Tick tick() const override;
    TimerQueue& timers() override { return timers_; }

private:
    void runPosted();
    void fireDue();
    void rearm();

    TimerQueue timers_;
    QTimer native_;
    std::mutex tasksMutex_;
    std::vector<Task> tasks_;    // guarded by tasksMutex_
    bool runScheduled_ = false;  // guarded by tasksMutex_
};

}  // namespace kiv
