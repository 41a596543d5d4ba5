/*
 * Drives posted tasks and the timer queue from Qt's event loop. A post queues one call to
 * runPosted, which covers the tasks added until it runs; a change in the timer queue re-arms the
 * native timer, whose timeout fires what is due.
 */
#include "app/QtEventLoop.h"

#include <QMetaObject>

#include <limits>

#include "foundation/MonotonicClock.h"

namespace kiv {

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent), timers_(monotonicMs) {
    native_.setSingleShot(true);
    native_.setTimerType(Qt::PreciseTimer);
    connect(&native_, &QTimer::timeout, this, [this] { fireDue(); });
    timers_.setScheduleChanged([this] { rearm(); });
}

QtEventLoop::~QtEventLoop() {
    // native_ is destroyed before timers_, so a late schedule change must no longer reach rearm.
    timers_.setScheduleChanged(nullptr);
}

Tick QtEventLoop::tick() const {
    return static_cast<Tick>(monotonicMs());
}

void QtEventLoop::post(Task task) {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
    if (runScheduled_) return;
    runScheduled_ = true;
    // Queued to this object's thread, so tasks posted from receive threads run on the UI thread.
    QMetaObject::invokeMethod(
        this, [this] { runPosted(); }, Qt::QueuedConnection);
}

void QtEventLoop::runPosted() {
    std::vector<Task> batch;
    {
        std::lock_guard lock(tasksMutex_);
        // Taking the batch out lets tasks run unlocked, so a task may itself post; what it posts
        // waits for the next run.
        batch.swap(tasks_);
        runScheduled_ = false;
    }
    for (Task& task : batch) task();
}

void QtEventLoop::fireDue() {
    timers_.fireAllDue(timers_.now());
    rearm();
}

void QtEventLoop::rearm() {
    const auto due = timers_.nextDue();
    if (!due) {
        native_.stop();
        return;
    }
    const std::uint64_t now = timers_.now();
    // Due 1500 at now 1200 waits 300 ms; an overdue timer waits 0, where the unsigned difference
    // would wrap round.
    const std::uint64_t wait = *due > now ? *due - now : 0;
    native_.start(static_cast<int>(std::min<std::uint64_t>(wait, std::numeric_limits<int>::max())));
}

}  // namespace kiv
