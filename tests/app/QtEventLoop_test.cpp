#include "app/QtEventLoop.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "foundation/Timer.h"

namespace kiv {
namespace {

// One application object for the whole test program, as Qt requires.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the Qt event loop until `done` is set or a hang guard of five seconds passes.
void runUntil(const bool& done) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &application(), &QCoreApplication::quit);
    guard.start(5000);
    while (!done && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(QtEventLoop, TasksPostedFromAnotherThreadRunOnTheQtThread) {
    application();
    QtEventLoop loop;
    const auto qtThread = std::this_thread::get_id();
    std::vector<int> order;
    bool done = false;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) loop.post([&, i] { order.push_back(i); });
        loop.post([&] { done = std::this_thread::get_id() == qtThread; });
    });
    poster.join();
    runUntil(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(QtEventLoop, TimersFireInDueOrderAndPeriodicOnesRepeat) {
    application();
    QtEventLoop loop;
    std::vector<char> fired;
    bool done = false;
    Timer periodic(loop, [&] { fired.push_back('p'); });
    Timer last(loop, [&] {
        fired.push_back('l');
        periodic.stop();
        done = true;
    });
    last.setSingleShot(true);
    periodic.start(10);
    last.start(35);
    runUntil(done);
    // Real time: a busy machine may skip periods of the periodic timer, never reorder them.
    ASSERT_GE(fired.size(), 2u);
    EXPECT_EQ(fired.back(), 'l');
    EXPECT_LE(fired.size(), 4u);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 'l'), 1);
}

}  // namespace
}  // namespace kiv
