/*
 * Runs the silence watch and the reconnect backoff without real time or a real link. The watch
 * reads signal counters through a callback at each check on a manual clock, and its probes and
 * interruptions are logged as ticks that the tests compare with the moment of rearming. Tests
 * change a counter, advance the clock and look at what the watch made of the difference. The
 * backoff tests need no clock, as next() just returns a waiting time.
 */
#include "session/LinkWatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ManualEventLoop.h"
#include "session/ReconnectBackoff.h"

namespace kiv {
namespace {

constexpr std::uint32_t kSilenceMs = 15000;

class Watch : public ::testing::Test {
protected:
    Watch()
        : watch_(loop_, kSilenceMs,
                 {.read = [this] { return signals_; },
                  .probe = [this] { probes_.push_back(loop_.tick()); },
                  .interrupted = [this] { interruptions_.push_back(loop_.tick()); }}) {}

    // Advances to `ms` after the start in check-sized steps, so that a signal set at a step
    // is seen at the next check.
    void runTo(std::uint32_t ms) {
        while (loop_.tick() - start_ < ms) loop_.advance(LinkWatch::kCheckMs);
    }

    // watch_ is built with loop_, and its callbacks use the signals and both logs, so these stay
    // declared before it: they are then constructed earlier and destroyed later.
    ManualEventLoop loop_;
    LinkSignals signals_;
    std::vector<Tick> probes_;
    std::vector<Tick> interruptions_;
    LinkWatch watch_;
    Tick start_ = 0;
};

TEST_F(Watch, ASilentLinkIsProbedAtHalfTheLimitAndInterruptedAtTheLimitOnce) {
    start_ = loop_.tick();
    watch_.rearm();
    // Half of 15000 is 7500, so this stops one check short of the first probe.
    runTo(kSilenceMs / 2 - LinkWatch::kCheckMs);
    EXPECT_TRUE(probes_.empty());
    runTo(kSilenceMs / 2);
    ASSERT_EQ(probes_.size(), 1U);
    // Probes are due at 7500 and at 7500 + 3750 = 11250, which makes two before the limit at
    // 15000.
    runTo(kSilenceMs - LinkWatch::kCheckMs);
    EXPECT_TRUE(interruptions_.empty()) << "not before the whole limit";
    EXPECT_EQ(probes_.size(), 2U) << "a second probe a quarter of the limit after the first";
    runTo(kSilenceMs);
    ASSERT_EQ(interruptions_.size(), 1U);
    EXPECT_EQ(interruptions_.front() - start_, kSilenceMs);
    runTo(3 * kSilenceMs);
    EXPECT_EQ(interruptions_.size(), 1U) << "once, until rearmed";
    EXPECT_TRUE(watch_.interrupted());

    watch_.rearm();
    start_ = loop_.tick();
    EXPECT_FALSE(watch_.interrupted());
    runTo(kSilenceMs);
    EXPECT_EQ(interruptions_.size(), 2U);
}

TEST_F(Watch, AnythingHeardStartsTheSilenceOverAndAGiveUpBringsAProbeAtOnce) {
    start_ = loop_.tick();
    watch_.rearm();
    runTo(kSilenceMs - 1000);
    // Heard at 14000, this moves the end of the limit to 29000 or later, so passing 15000 does no
    // harm.
    ++signals_.heardRecords;
    runTo(kSilenceMs + 1000);
    EXPECT_TRUE(interruptions_.empty());
    const std::size_t probesBefore = probes_.size();

    ++signals_.givenUpFragments;
    runTo(kSilenceMs + 1000 + LinkWatch::kCheckMs);
    EXPECT_EQ(probes_.size(), probesBefore + 1) << "the reliable layer gave up: probe now";
    // Given up on, but answered: a lossy link that still lives is not interrupted.
    ++signals_.givenUpFragments;
    // Heard after 16000, so the limit cannot run out before 31000, and the run ends at 30000.
    ++signals_.heardRecords;
    runTo(2 * kSilenceMs);
    EXPECT_TRUE(interruptions_.empty());
}

TEST_F(Watch, AZeroLimitNeverWatches) {
    // A limit of 0 switches the watch off; taken literally, it would have expired at the first
    // check. The fixture's own watch_ is not rearmed here, so it adds nothing to the shared logs.
    LinkWatch off(loop_, 0,
                  {.read = [] { return LinkSignals{}; },
                   .probe = [this] { probes_.push_back(0); },
                   .interrupted = [this] { interruptions_.push_back(0); }});
    off.rearm();
    loop_.advance(10 * kSilenceMs);
    EXPECT_TRUE(probes_.empty());
    EXPECT_TRUE(interruptions_.empty());
}

TEST(Backoff, DoublesFromOneSecondToThirtyWithAJitterBelowEachStepAndStartsOverAfterReset) {
    // Doubling 16000 would give 32000, which is capped at 30000 from the sixth wait on.
    const std::uint32_t steps[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (const std::uint32_t seed : {1U, 7U, 12345U}) {
        ReconnectBackoff backoff(seed);
        for (const std::uint32_t stepMs : steps) {
            const std::uint32_t waitMs = backoff.next();
            EXPECT_LE(waitMs, stepMs) << "seed " << seed;
            // The jitter takes off at most a fifth: a 1000 ms step waits 800 to 1000 ms, a 30000
            // ms step 24000 to 30000 ms.
            EXPECT_GE(waitMs, stepMs - stepMs / 5) << "seed " << seed;
        }
        backoff.reset();
        EXPECT_LE(backoff.next(), ReconnectBackoff::kFirstMs);
    }
}

TEST(Backoff, TwoClientsSeldomWaitTheSameTime) {
    ReconnectBackoff first(1);
    ReconnectBackoff second(2);
    int same = 0;
    // Both draw from the same range at each step, so a few equal waits are allowed.
    for (int i = 0; i < 20; ++i) same += first.next() == second.next() ? 1 : 0;
    EXPECT_LT(same, 5);
}

}  // namespace
}  // namespace kiv
