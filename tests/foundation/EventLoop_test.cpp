/*
 * Drives Timer and the posted-task queue on a ManualEventLoop, whose clock the tests move by hand,
 * so due times can be checked to the tick. The fixture starts the loop shortly before the 32-bit
 * tick wraps and logs firings. Tests with handlers of their own stop, restart or destroy a timer
 * from inside a handler, where the loop must cope with a timer that changed during the call. The
 * last tests cover posted tasks and where advance() leaves the clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "foundation/Timer.h"

namespace kiv {
namespace {

// Records (label, tick) for every firing, so that order and time are checked together.
struct Log {
    std::vector<std::pair<char, Tick>> fired;
    // The handler refers to this Log and the loop, so both must outlive the timer; the tests hold
    // their timers as locals, which go before the fixture's members.
    auto recorder(ManualEventLoop& loop, char label) {
        return [this, &loop, label] { fired.emplace_back(label, loop.tick()); };
    }
};

class ManualLoopTest : public ::testing::Test {
protected:
    std::unique_ptr<Timer> makeTimer(char label, std::uint32_t ms, bool singleShot = false) {
        auto timer = std::make_unique<Timer>(loop, log.recorder(loop, label));
        timer->setSingleShot(singleShot);
        timer->start(ms);
        return timer;
    }

    ManualEventLoop loop{0xFFFFFF00u};  // 256 ms before the tick wraps
    Log log;
};

TEST_F(ManualLoopTest, TimersFireInDueOrderAcrossTheWrap) {
    auto c = makeTimer('c', 300, true);
    auto a = makeTimer('a', 100, true);
    auto b = makeTimer('b', 250, true);

    loop.advance(1000);

    // Armed as c, a, b but due as a, b, c: 0xFFFFFF00 + 300 passes the wrap and gives 0x2C, which
    // a plain comparison would put first.
    const std::vector<std::pair<char, Tick>> expected{
        {'a', 0xFFFFFF64u}, {'b', 0xFFFFFFFAu}, {'c', 0x2Cu}};
    EXPECT_EQ(log.fired, expected);
}

TEST_F(ManualLoopTest, EqualDueTimesFireInArmingOrder) {
    auto second = makeTimer('2', 50, true);
    auto first = makeTimer('1', 50, true);
    second->start();  // re-arming moves it behind `first`

    loop.advance(50);

    ASSERT_EQ(log.fired.size(), 2u);
    EXPECT_EQ(log.fired[0].first, '1');
    EXPECT_EQ(log.fired[1].first, '2');
}

TEST_F(ManualLoopTest, PeriodicRepeatsSingleShotFiresOnce) {
    auto periodic = makeTimer('p', 30);
    auto once = makeTimer('o', 30, true);

    loop.advance(29);
    EXPECT_TRUE(log.fired.empty());
    loop.advance(1);
    loop.advance(60);

    // 90 ms have passed, so the periodic timer fired at 30, 60 and 90.
    int periodicCount = 0, onceCount = 0;
    for (const auto& [label, tick] : log.fired) (label == 'p' ? periodicCount : onceCount)++;
    EXPECT_EQ(periodicCount, 3);
    EXPECT_EQ(onceCount, 1);
    EXPECT_TRUE(periodic->isActive());
    EXPECT_FALSE(once->isActive());
}

TEST_F(ManualLoopTest, ATimerStoppedInsideAHandlerDoesNotFireAgain) {
    auto victim = makeTimer('v', 20);
    Timer killer(loop, [&] {
        victim->stop();
        log.fired.emplace_back('k', loop.tick());
    });
    killer.setSingleShot(true);
    killer.start(50);  // after the victim's firings at 20 and 40, before the one at 60

    loop.advance(200);

    ASSERT_EQ(log.fired.size(), 3u);
    EXPECT_EQ(log.fired.back().first, 'k');
    EXPECT_FALSE(victim->isActive());
}

TEST_F(ManualLoopTest, AHandlerMayStopItsOwnTimer) {
    int calls = 0;
    Timer timer(loop, [&] {
        if (++calls == 2) timer.stop();
    });
    timer.start(10);

    loop.advance(100);

    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(ManualLoopTest, RearmingInsideItsOwnHandlerUsesTheNewInterval) {
    std::vector<Tick> at;
    Timer timer(loop, [&] {
        // Ticks relative to the start: 10, then 10 + 25 = 35 and 35 + 25 = 60, with nothing left
        // of the old period at 20.
        at.push_back(loop.tick() - 0xFFFFFF00u);
        timer.start(25);
    });
    timer.start(10);

    loop.advance(60);

    EXPECT_EQ(at, (std::vector<Tick>{10, 35, 60}));
}

TEST_F(ManualLoopTest, ASingleShotTimerMayRestartItselfFromItsHandler) {
    int calls = 0;
    Timer timer(loop, [&] {
        // A single shot is already inactive when its handler runs, and a start() made there must
        // not be undone afterwards.
        EXPECT_FALSE(timer.isActive());
        if (++calls < 3) timer.start();
    });
    timer.setSingleShot(true);
    timer.start(10);

    loop.advance(100);

    EXPECT_EQ(calls, 3);
}

TEST_F(ManualLoopTest, AHandlerMayDestroyItsOwnTimer) {
    int calls = 0;
    std::unique_ptr<Timer> timer;
    timer = std::make_unique<Timer>(loop, [&] {
        // Counted first, so that the handler uses nothing of its own once reset() has destroyed
        // its timer.
        ++calls;
        timer.reset();
    });
    timer->start(10);
    auto later = makeTimer('l', 15, true);

    loop.advance(100);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer, nullptr);
    ASSERT_EQ(log.fired.size(), 1u);
    EXPECT_EQ(log.fired[0].first, 'l');
}

TEST_F(ManualLoopTest, AHandlerThatOverrunsItsIntervalSkipsMissedPeriods) {
    std::vector<Tick> at;
    Timer timer(loop, [&] {
        at.push_back(loop.tick() - 0xFFFFFF00u);
        if (at.size() == 1) loop.spend(75);  // runs through the periods due at 20, 30, 40
    });
    timer.start(10);

    // The first call ends at 85, so the next due time in steps of 10 is 90.
    loop.advance(100);

    // No burst of catch-up calls after the overrun, and the 10 ms phase is kept.
    EXPECT_EQ(at, (std::vector<Tick>{10, 90, 100}));
}

TEST_F(ManualLoopTest, PostedTasksRunBeforeTheNextTimerAndMayPostMore) {
    std::vector<char> order;
    Timer timer(loop, [&] {
        order.push_back('t');
        loop.post([&] { order.push_back('b'); });
    });
    timer.setSingleShot(true);
    timer.start(5);
    Timer later(loop, [&] { order.push_back('u'); });
    later.setSingleShot(true);
    later.start(5);
    // Waiting tasks, including newly posted ones, run before the next timer: c follows a ahead of
    // t, and b comes before u though both timers are due at 5.
    loop.post([&] {
        order.push_back('a');
        loop.post([&] { order.push_back('c'); });
    });

    loop.advance(5);

    EXPECT_EQ(order, (std::vector<char>{'a', 'c', 't', 'b', 'u'}));
}

TEST_F(ManualLoopTest, TasksPostedFromAnotherThreadRunOnTheLoop) {
    const auto loopThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::thread poster([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
    // Joined first, so the task is queued before runPending() looks.
    poster.join();

    loop.runPending();

    EXPECT_EQ(ranOn, loopThread);
}

TEST_F(ManualLoopTest, TheClockEndsExactlyWhereItWasAdvancedTo) {
    auto timer = makeTimer('t', 7);
    // Firings at 7 and 14, then the clock goes on to 20; one more tick reaches the third at 21.
    loop.advance(20);
    EXPECT_EQ(loop.tick(), 0xFFFFFF00u + 20);
    loop.advance(1);
    EXPECT_EQ(log.fired.back().second, 0xFFFFFF00u + 21);
}

}  // namespace
}  // namespace kiv
