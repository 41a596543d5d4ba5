/*
 * Checks a per-address limiter that counts events in a time window and blocks an address for a
 * while once the limit is reached. Time is passed in with each call, so the tests choose the ticks
 * themselves and never wait.
 */
#include "server/AddressThrottle.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Three events within 1000 ticks block an address for 5000 ticks.
constexpr AddressThrottle::Rule kRule{3, 1000, 5000};
constexpr std::uint32_t kA = 0x0100007F;
constexpr std::uint32_t kB = 0x0200007F;

TEST(AddressThrottle, BlocksAnAddressThatReachesTheLimitWithinTheWindow) {
    AddressThrottle throttle(kRule, 16);
    throttle.record(kA, 0);
    throttle.record(kA, 400);
    EXPECT_FALSE(throttle.blocked(kA, 500));
    throttle.record(kA, 900);
    EXPECT_TRUE(throttle.blocked(kA, 900));
    EXPECT_FALSE(throttle.blocked(kB, 900));
}

TEST(AddressThrottle, EventsSpreadBeyondTheWindowNeverBlock) {
    AddressThrottle throttle(kRule, 16);
    // At 600 ticks apart, three events span 1200, so the third never falls in the same window as
    // the first.
    for (Tick now = 0; now < 20000; now += 600) {
        throttle.record(kA, now);
        EXPECT_FALSE(throttle.blocked(kA, now)) << now;
    }
}

TEST(AddressThrottle, TheBlockEndsAfterItsTimeAndCountingStartsAfresh) {
    AddressThrottle throttle(kRule, 16);
    for (int i = 0; i < 3; ++i) throttle.record(kA, 100);
    // Blocked at 100, so the block covers ticks up to 5099 and is over at 5100.
    EXPECT_TRUE(throttle.blocked(kA, 5099));
    EXPECT_FALSE(throttle.blocked(kA, 5100));
    throttle.record(kA, 5200);
    EXPECT_FALSE(throttle.blocked(kA, 5200));
}

TEST(AddressThrottle, TheBlockCountsAcrossTheTickWrap) {
    AddressThrottle throttle(kRule, 16);
    // This is 256 ticks before the counter wraps, so 4000 later it reads 3744. Comparing raw
    // values instead of the elapsed difference would go wrong.
    const Tick start = 0xFFFFFF00u;
    for (int i = 0; i < 3; ++i) throttle.record(kA, start);
    EXPECT_TRUE(throttle.blocked(kA, start + 4000));  // wrapped past zero
}

TEST(AddressThrottle, AFloodOfAddressesKeepsTheTableAtItsCapacityAndForgetsTheOldest) {
    AddressThrottle throttle(kRule, 4);
    for (int i = 0; i < 3; ++i) throttle.record(kA, 0);
    // The shift keeps the low byte zero, so none of these equals the first address. Its block is
    // evicted with its entry.
    for (std::uint32_t address = 1; address <= 1000; ++address) throttle.record(address << 8, 0);
    EXPECT_EQ(throttle.size(), 4u);
    EXPECT_FALSE(throttle.blocked(kA, 10));
}

TEST(AddressThrottle, ForgetClearsAnAddress) {
    AddressThrottle throttle(kRule, 16);
    for (int i = 0; i < 3; ++i) throttle.record(kA, 0);
    throttle.forget(kA);
    EXPECT_FALSE(throttle.blocked(kA, 0));
    EXPECT_EQ(throttle.size(), 0u);
}

}  // namespace
}  // namespace kiv
