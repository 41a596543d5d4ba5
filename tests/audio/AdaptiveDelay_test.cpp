/*
 * Feeds made-up packet arrivals to the playback delay logic and checks the target it derives, how
 * fast the delay moves there, and how much waiting sound is cut. observed() produces regular
 * streams with chosen lateness; the tests then compare against transits computed from the first
 * packet. Many cases start just below the point where the counters wrap, because ticks and stamps
 * must be compared across it. The last test covers QueuedSound, which tracks how much pushed sound
 * is still unplayed.
 */
#include "audio/AdaptiveDelay.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Packets sent every `periodMs` from `stamp0`, arriving from `tick0` plus each one's extra
// delay.
AdaptiveDelay observed(const std::vector<std::int32_t>& extraMs, Tick tick0 = 5000,
                       std::int32_t stamp0 = 123456, std::int32_t periodMs = 100) {
    AdaptiveDelay delay;
    for (std::size_t i = 0; i < extraMs.size(); ++i) {
        const auto step = static_cast<std::int32_t>(periodMs * static_cast<std::int32_t>(i));
        // The stamp is added up as a Tick and converted back, so it wraps past INT32_MAX instead
        // of overflowing a signed integer.
        delay.observe(
            tick0 + static_cast<Tick>(step + extraMs[i]),
            static_cast<std::int32_t>(static_cast<Tick>(stamp0) + static_cast<Tick>(step)));
    }
    return delay;
}

// One packet short of the minimum there is no target, and next() returns the current delay
// unchanged.
TEST(AdaptiveDelay, TooFewPacketsLeaveTheDelayAlone) {
    const auto delay = observed(std::vector<std::int32_t>(AdaptiveDelay::kMinSamples - 1, 0));
    EXPECT_FALSE(delay.target(0).has_value());
    EXPECT_EQ(delay.next(1000, 0), 1000);
}

TEST(AdaptiveDelay, TheTargetIsThe95thPercentileOfTransitAboveTheBasePlusAMargin) {
    struct Case {
        int spikes;                // packets of 100 that arrive 200 ms late
        std::int32_t baseExtraMs;  // how late the base packet itself came
        std::int32_t expected;
    };
    constexpr auto m = AdaptiveDelay::kMarginMs;
    // Five late packets in 100 leave the 95th percentile on time, while a sixth moves it to 200. A
    // base that was itself 40 ms late lowers that to 160, and a base later than all the packets
    // gives 0, not a negative delay.
    for (const Case c : {Case{0, 0, m}, Case{5, 0, m}, Case{6, 0, 200 + m}, Case{6, 40, 160 + m},
                         Case{0, 40, 0}, Case{100, 0, 200 + m}}) {
        std::vector<std::int32_t> extra(100, 0);
        // 7 and 100 share no factor, so the late packets fall on different indices: 0, 7, 14 and
        // so on. With 100 spikes each packet is hit once.
        for (int i = 0; i < c.spikes; ++i) extra[static_cast<std::size_t>(i) * 7 % 100] += 200;
        // 100 packets within the window; both clocks wrap on the way.
        const auto delay = observed(extra, 0xFFFFF000, INT32_MAX - 3000, 40);
        const std::int32_t baseTransit = AdaptiveDelay::transitOf(
            0xFFFFF000 + static_cast<Tick>(c.baseExtraMs), INT32_MAX - 3000);
        EXPECT_EQ(delay.target(baseTransit), c.expected) << c.spikes << " " << c.baseExtraMs;
    }
}

TEST(AdaptiveDelay, RepairsThatComeAfterTheirSuccessorsAreLeftOut) {
    // Every tenth packet is lost on the way; its resend lands 250 ms late, after two later ones.
    AdaptiveDelay delay;
    AdaptiveDelay withoutRepairs;
    for (std::int32_t i = 0; i < 40; ++i) {
        const std::int32_t stamp = 123456 + 100 * i;
        const Tick sent = 5000 + static_cast<Tick>(100 * i);
        // Packet 3 of each ten is skipped. When packet 5 arrives, the stamp 200 ms back is that of
        // packet 3, and 50 ms more makes the resend 250 ms late.
        if (i % 10 == 3) continue;
        delay.observe(sent, stamp);
        withoutRepairs.observe(sent, stamp);
        if (i % 10 == 5) delay.observe(sent + 50, stamp - 200);
    }
    const std::int32_t base = AdaptiveDelay::transitOf(5000, 123456);
    EXPECT_EQ(delay.samples(), withoutRepairs.samples());
    EXPECT_EQ(delay.target(base), AdaptiveDelay::kMarginMs);
}

TEST(AdaptiveDelay, TheTargetNeverPassesTheFixedDelay) {
    std::vector<std::int32_t> extra(50, 0);
    // Every second packet is 4000 ms late, so the percentile lies far above the ceiling.
    for (std::size_t i = 0; i < extra.size(); i += 2) extra[i] = 4000;
    EXPECT_EQ(observed(extra).target(AdaptiveDelay::transitOf(5000, 123456)),
              AdaptiveDelay::kCeilingMs);
}

TEST(AdaptiveDelay, TheDelayMovesAtMostOneChunkPerStepAndIgnoresSmallChanges) {
    const auto delay = observed(std::vector<std::int32_t>(20, 0));
    const std::int32_t base = AdaptiveDelay::transitOf(5000, 123456);
    constexpr auto m = AdaptiveDelay::kMarginMs;
    struct Case {
        std::int32_t current;
        std::int32_t next;
    };
    // All packets were on time, so the target is the margin. From 1000 the delay drops by 100 to
    // 900; from m + 50 it goes straight to m. A difference one below the deadband is left alone,
    // and one equal to it is acted on.
    for (const Case c :
         {Case{1000, 900}, Case{m + 150, m + 50}, Case{m + 50, m},
          Case{m + AdaptiveDelay::kDeadbandMs - 1, m + AdaptiveDelay::kDeadbandMs - 1},
          Case{m + AdaptiveDelay::kDeadbandMs, m}, Case{0, m}}) {
        EXPECT_EQ(delay.next(c.current, base), c.next) << c.current;
    }
}

TEST(AdaptiveDelay, OnlyTheLastSecondsCount) {
    // A burst of lateness, then calm for well over the window.
    std::vector<std::int32_t> extra(20, 300);
    extra.resize(20 + AdaptiveDelay::kWindowMs / 100 + 10, 0);
    const auto delay = observed(extra);
    // Both ends of the window count, hence the + 1: at 100 ms spacing a window of 1000 ms would
    // hold 11 packets.
    EXPECT_EQ(delay.samples(), AdaptiveDelay::kWindowMs / 100 + 1);
    EXPECT_EQ(delay.target(AdaptiveDelay::transitOf(5000, 123456)), AdaptiveDelay::kMarginMs);
}

TEST(AdaptiveDelay, AStreamThatRestartsItsClockStartsTheWindowAfresh) {
    auto delay = observed(std::vector<std::int32_t>(30, 0));
    // The sender's clock jumped back a minute.
    delay.observe(5000 + 3000, 123456 + 3000 - 60000);
    EXPECT_EQ(delay.samples(), 1u);
}

TEST(AdaptiveDelay, WhatWouldWaitBeyondTheSlackIsCutAtMostAChunkAtATime) {
    constexpr auto s = AdaptiveDelay::kSlackMs;
    constexpr auto d = AdaptiveDelay::kDeadbandMs;
    struct Case {
        std::int32_t heardAfterDueMs;
        std::int32_t cut;
    };
    // The second due time lies 16 ticks before the wrap, so the later arrival times there have
    // small tick values.
    for (const Tick due : {Tick{1000}, Tick{0xFFFFFFF0}}) {
        // The cut is what exceeds the slack: s + 70 gives 70. Less than the deadband is ignored,
        // and 300 is limited to the largest step.
        for (const Case c : {Case{-50, 0}, Case{s, 0}, Case{s + d - 1, 0}, Case{s + d, d},
                             Case{s + 70, 70}, Case{s + 300, AdaptiveDelay::kMaxStepMs}}) {
            EXPECT_EQ(AdaptiveDelay::cutMs(due + static_cast<Tick>(c.heardAfterDueMs), due), c.cut)
                << due << " " << c.heardAfterDueMs;
        }
    }
}

TEST(QueuedSound, DrainsInRealTimeAndAddsWhatIsPushed) {
    QueuedSound queued;
    EXPECT_EQ(queued.queuedMs(500), 0);
    queued.pushed(0xFFFFFFF0, 100);  // across the tick's wrap
    EXPECT_EQ(queued.queuedMs(0xFFFFFFF0 + 30), 70);
    queued.pushed(0xFFFFFFF0 + 30, 100);
    // 70 ms were left when another 100 came, making 170; 20 ms later 150 remain.
    EXPECT_EQ(queued.queuedMs(0xFFFFFFF0 + 50), 150);
    EXPECT_EQ(queued.queuedMs(0xFFFFFFF0 + 400), 0);  // run dry, never below
    // A push after running dry counts from its own time, so the idle gap is not charged: 40 ms
    // pushed at 400 leave 30 at 410.
    queued.pushed(0xFFFFFFF0 + 400, 40);
    EXPECT_EQ(queued.queuedMs(0xFFFFFFF0 + 410), 30);
    queued.reset();
    EXPECT_EQ(queued.queuedMs(0xFFFFFFF0 + 410), 0);
}

}  // namespace
}  // namespace kiv
