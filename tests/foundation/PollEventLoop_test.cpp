/*
 * Runs the event loop with real threads and real time. Posted tasks and timer callbacks are run
 * from run(), which blocks until quit() ends it. Each test calls run() on its own thread, which
 * makes that thread the loop thread.
 */
#include "foundation/PollEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/Timer.h"

namespace kiv {
namespace {

TEST(PollEventLoop, TasksPostedFromOtherThreadsRunOnTheLoopThread) {
    PollEventLoop loop;
    const auto loopThread = std::this_thread::get_id();
    constexpr int kThreads = 4, kTasksEach = 250;
    // Neither variable is atomic: only the tasks write them, all on the thread inside run().
    int ran = 0;
    bool allOnLoopThread = true;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kTasksEach; ++i) {
                loop.post([&] {
                    allOnLoopThread &= std::this_thread::get_id() == loopThread;
                    // The 1000th task (4 * 250) quits, so run() does not return with tasks still
                    // to come.
                    if (++ran == kThreads * kTasksEach) loop.quit();
                });
            }
        });
    }
    loop.run();
    for (auto& poster : posters) poster.join();

    EXPECT_EQ(ran, kThreads * kTasksEach);
    EXPECT_TRUE(allOnLoopThread);
}

TEST(PollEventLoop, TimersFireInDueOrderOnRealTime) {
    PollEventLoop loop;
    std::vector<int> order;
    Timer second(loop, [&] {
        order.push_back(2);
        loop.quit();
    });
    Timer first(loop, [&] { order.push_back(1); });
    first.setSingleShot(true);
    second.setSingleShot(true);
    // Started in the reverse of the due order, so 1, 2 can come only from the delays.
    second.start(20);
    first.start(5);

    loop.run();

    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(PollEventLoop, QuitFromAnotherThreadWakesAnIdleLoop) {
    PollEventLoop loop;
    std::atomic<bool> quitCalled{false};
    std::thread stopper([&] {
        // This may happen before run() starts or while it blocks; run() has to return either way.
        quitCalled = true;
        loop.quit();
    });
    loop.run();  // blocks until the ctest time-out without the eventfd wake-up
    stopper.join();
    EXPECT_TRUE(quitCalled);
}

TEST(PollEventLoop, AQuitBeforeRunIsNotLostAndIsUsedUpOnce) {
    PollEventLoop loop;
    loop.quit();
    loop.run();  // returns at once instead of waiting forever

    int ran = 0;
    loop.post([&] {
        ++ran;
        loop.quit();
    });
    loop.run();  // the earlier quit is spent: this run does the posted task first
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace kiv
