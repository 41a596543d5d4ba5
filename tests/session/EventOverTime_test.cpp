/*
 * Checks when and how TEventOverTime gives up on unanswered requests, using a clock moved by hand.
 * A test adds a request under a code and a member id, spends time on the loop, and calls tick(),
 * which hands the handler a text for what has waited ten seconds. The cases cover the exact limit,
 * the clock wrap, the texts, repeated adds, removal, and a handler that adds while it is being
 * called.
 */
#include "session/EventOverTime.h"

#include <gtest/gtest.h>

#include "foundation/ManualEventLoop.h"

namespace kiv {
namespace {

struct Tracker {
    explicit Tracker(Tick start = 1000) : loop(start), tracker(loop) {
        tracker.setHandler([this](const std::string& text) { reports.push_back(text); });
    }
    // Declared before the tracker, which is built from it.
    ManualEventLoop loop;
    TEventOverTime tracker;
    std::vector<std::string> reports;
};

TEST(EventOverTime, ReportsAtTheFirstTickAtTenSecondsNeverEarlier) {
    Tracker t;
    t.tracker.add(19001, 42);
    t.loop.spend(9999);
    t.tracker.tick();
    EXPECT_TRUE(t.reports.empty());
    t.loop.spend(1);
    t.tracker.tick();
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0], "网络超时!查看用户(42)信息失败!请稍候再试!");
    t.loop.spend(20000);
    t.tracker.tick();
    EXPECT_EQ(t.reports.size(), 1u);  // reported once, then gone
    EXPECT_EQ(t.tracker.size(), 0u);
}

TEST(EventOverTime, TimeIsMeasuredAcrossTheTickWrap) {
    // Starts 4096 ticks below the 32-bit wrap: 9999 ms later the tick reads 5903, less than at
    // registration, so only an unsigned difference gives the true age.
    Tracker t(0xFFFFF000u);
    t.tracker.add(30001, 1);
    t.loop.spend(9999);
    t.tracker.tick();
    EXPECT_TRUE(t.reports.empty());
    t.loop.spend(1);
    t.tracker.tick();
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(EventOverTime, TextsNameTheRequestAndItsMember) {
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {19001, "网络超时!查看用户(7)信息失败!请稍候再试!"},
        {19003, "网络超时!踢用户(7)出房间时失败!请稍候再试!"},
        {19009, "网络超时!查看用户(7)IP失败！请稍候再试!"},
        {20020, "网络超时!给用户(7)送礼失败!请稍候再试!"},
        {20030, "网络超时!兑换礼品不成功!请稍候再试!"},
        {20091, "网络超时!打开用户(7)私麦失败!请稍候再试!"},
        {30001, "网络超时!请求上麦无应答!请稍候再试!"},
        {20022, "网络超时!请稍候再试!"},
    };
    // 20030 and 30001 name the request but no member, so the 7 must not show up there; 20022 gets
    // the bare text.
    for (const auto& c : cases) EXPECT_EQ(TEventOverTime::timeoutText(c.code, 7), c.text) << c.code;
}

TEST(EventOverTime, ASecondAddKeepsTheFirstRegistrationTime) {
    Tracker t;
    t.tracker.add(20022, 5);
    t.loop.spend(6000);
    t.tracker.add(20022, 5);
    EXPECT_EQ(t.tracker.size(), 1u);
    // 10000 ms after the first add but only 4000 after the second; a restarted wait would report
    // nothing here.
    t.loop.spend(4000);
    t.tracker.tick();
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0], "网络超时!请稍候再试!");
}

TEST(EventOverTime, AnsweredOrClearedEntriesAreNeverReported) {
    Tracker t;
    t.tracker.add(19003, 1);
    t.tracker.add(19003, 2);
    t.tracker.add(19009, 3);
    t.tracker.remove(19003, 1);
    t.tracker.remove(19003, 99);  // nothing pending under that key
    t.loop.spend(10000);
    t.tracker.tick();
    // The request added last is reported first.
    EXPECT_EQ(t.reports, (std::vector<std::string>{"网络超时!查看用户(3)IP失败！请稍候再试!",
                                                   "网络超时!踢用户(2)出房间时失败!请稍候再试!"}));
    t.tracker.add(30001, 1);
    t.tracker.clear();
    t.loop.spend(10000);
    t.tracker.tick();
    EXPECT_EQ(t.reports.size(), 2u);
}

TEST(EventOverTime, EntriesExpireWithoutAHandlerAndAHandlerMayAddDuringTheReport) {
    ManualEventLoop loop;
    TEventOverTime tracker(loop);
    tracker.add(19001, 1);
    loop.spend(10000);
    tracker.tick();
    EXPECT_EQ(tracker.size(), 0u);

    tracker.add(19001, 1);
    tracker.add(19001, 2);
    // Called for both expired entries; the second add meets the key the first one left pending,
    // hence one entry.
    tracker.setHandler([&](const std::string&) { tracker.add(19001, 3); });
    loop.spend(10000);
    tracker.tick();
    EXPECT_EQ(tracker.size(), 1u);  // the fresh entry survives
}

}  // namespace
}  // namespace kiv
