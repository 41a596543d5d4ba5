/*
 * Tests a pool that runs slow password jobs on worker threads and hands their results back to an
 * event loop. A job runs on a worker and returns a Finish, which the pool posts to the loop to run
 * there. The queue has a fixed capacity, and submit refuses at once when it is full. After a stop,
 * waiting jobs are dropped and the Finish of a running job is not carried out. Latches hold a job
 * at a known point, so no test depends on timing.
 */
#include "server/PasswordWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "foundation/PollEventLoop.h"

namespace kiv {
namespace {

class PasswordWorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopThread_ = std::thread([this] { loop_.run(); });
    }
    void TearDown() override {
        // The loop must be told to quit before the join, which would otherwise wait for ever.
        loop_.quit();
        loopThread_.join();
    }

    PollEventLoop loop_;
    std::thread loopThread_;
};

TEST_F(PasswordWorkersTest, AJobRunsOffTheLoopAndItsFinishRunsOnTheLoop) {
    PasswordWorkers workers(loop_, 2);
    std::promise<std::thread::id> loopId;
    loop_.post([&] { loopId.set_value(std::this_thread::get_id()); });
    const std::thread::id loopThread = loopId.get_future().get();

    std::promise<std::pair<std::thread::id, std::thread::id>> ran;
    ASSERT_TRUE(workers.submit([&]() -> PasswordWorkers::Finish {
        const std::thread::id worker = std::this_thread::get_id();
        return [&ran, worker] { ran.set_value({worker, std::this_thread::get_id()}); };
    }));
    const auto [worker, finisher] = ran.get_future().get();
    EXPECT_NE(worker, loopThread);
    EXPECT_EQ(finisher, loopThread);
}

TEST_F(PasswordWorkersTest, AFullQueueRefusesAtOnceAndAReserveIsKeptForOthers) {
    // One worker and room for three waiting jobs.
    PasswordWorkers workers(loop_, 1, 3);
    std::latch release(1);
    std::latch started(1);
    ASSERT_TRUE(workers.submit([&]() -> PasswordWorkers::Finish {
        started.count_down();
        release.wait();
        return {};
    }));
    started.wait();  // the one worker is busy; what follows waits in the queue
    const auto nothing = [] { return PasswordWorkers::Finish{}; };
    // A job gets in only while queued + reserve < 3. With one waiting, a reserve of 2 gives 3 and
    // is refused, and a reserve of 1 gives 2 and passes. With two waiting, only a job without
    // reserve still fits.
    EXPECT_TRUE(workers.submit(nothing));
    EXPECT_FALSE(workers.submit(nothing, 2));
    EXPECT_TRUE(workers.submit(nothing, 1));
    EXPECT_FALSE(workers.submit(nothing, 1));
    EXPECT_TRUE(workers.submit(nothing));
    EXPECT_FALSE(workers.submit(nothing));
    EXPECT_EQ(workers.queued(), 3U);
    release.count_down();
}

TEST_F(PasswordWorkersTest, AfterStopNothingRunsAndNoFinishReachesTheLoop) {
    auto workers = std::make_unique<PasswordWorkers>(loop_, 1);
    std::latch release(1);
    std::latch started(1);
    std::atomic<int> finished{0};
    ASSERT_TRUE(workers->submit([&]() -> PasswordWorkers::Finish {
        started.count_down();
        release.wait();
        return [&finished] { ++finished; };
    }));
    started.wait();
    std::atomic<int> queuedRan{0};
    const auto counted = [&]() -> PasswordWorkers::Finish {
        ++queuedRan;
        return {};
    };
    ASSERT_TRUE(workers->submit(counted));
    // Stopping runs on its own thread so that this one can still release the job that is being
    // held.
    std::thread stopper([&] { workers->stop(); });
    // Only once the stop has begun may the running job end.
    while (!workers->stopping()) std::this_thread::yield();
    release.count_down();
    stopper.join();
    EXPECT_FALSE(workers->submit(counted));
    // Whatever the worker posted runs before this marker, and must not have finished.
    std::promise<void> drained;
    loop_.post([&] { drained.set_value(); });
    drained.get_future().get();
    EXPECT_EQ(finished.load(), 0);
    EXPECT_EQ(queuedRan.load(), 0);
}

}  // namespace
}  // namespace kiv
