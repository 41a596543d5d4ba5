/*
 * Checks how many bytes may be sent to an address that has not been proven. Received bytes earn
 * credit, loans add credit from a refilling bucket, and spending uses it up; once an address is
 * marked proven, the limit no longer applies. Both tables are bounded, and time is an argument in
 * milliseconds.
 */
#include "server/AnswerBudget.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// A burst of 1000 bytes and a refill of 100 bytes per second.
constexpr AnswerBudget::Rule kRule{1000, 100};
constexpr std::uint32_t kA = 0x0100007F;
constexpr std::uint32_t kB = 0x0200007F;

// What may go to an unproven address is only what it sent itself, at most one burst ahead.
TEST(AnswerBudget, AnUnprovenAddressIsAnsweredOutOfWhatItSent) {
    AnswerBudget budget(kRule, 16);
    EXPECT_FALSE(budget.spend(kA, 1, 0));
    budget.earn(kA, 300, 0);
    EXPECT_FALSE(budget.spend(kA, 301, 0));
    EXPECT_TRUE(budget.spend(kA, 300, 0));
    EXPECT_FALSE(budget.spend(kA, 1, 3600000)) << "time alone earns nothing";
    // These add up to 10000, but credit stops at the burst of 1000, so one full spend empties it.
    for (int i = 0; i < 10; ++i) budget.earn(kA, 1000, 0);
    EXPECT_TRUE(budget.spend(kA, 1000, 0));
    EXPECT_FALSE(budget.spend(kA, 1, 0));
    budget.earn(kB, 500, 0);
    EXPECT_FALSE(budget.spend(kB, 501, 0)) << "addresses earn apart";
}

// The answer that opens a session is lent from a bucket that holds one burst and refills.
TEST(AnswerBudget, ALoanComesFromTheBurstAndThenOnlyTheRefill) {
    AnswerBudget budget(kRule, 16);
    EXPECT_TRUE(budget.lend(kA, 600, 0));
    EXPECT_TRUE(budget.lend(kA, 400, 0));
    EXPECT_FALSE(budget.lend(kA, 1, 0));
    EXPECT_TRUE(budget.spend(kA, 1000, 0)) << "what was lent may be sent";
    // The refused loan of 200 must take nothing, or the 100 that follows would fail as well.
    EXPECT_FALSE(budget.lend(kA, 200, 1000));  // one second refills 100 bytes
    EXPECT_TRUE(budget.lend(kA, 100, 1000));
    EXPECT_TRUE(budget.lend(kB, 1000, 1000));  // buckets are per address
}

TEST(AnswerBudget, TheRefillNeverExceedsTheBurst) {
    AnswerBudget budget(kRule, 16);
    EXPECT_TRUE(budget.lend(kA, 1000, 0));
    // An hour would refill 360000 bytes, but the bucket is capped at 1000, so 1001 is still too
    // much.
    EXPECT_FALSE(budget.lend(kA, 1001, 3600000));
    EXPECT_TRUE(budget.lend(kA, 1000, 3600000));
}

TEST(AnswerBudget, AProvenAddressIsNeverHeldBack) {
    AnswerBudget budget(kRule, 16);
    EXPECT_TRUE(budget.lend(kA, 1000, 0));
    budget.markProven(kA);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(budget.spend(kA, 1000, 0));
    // Marking an address proven also drops its bucket, which frees the space for addresses that
    // still need one.
    EXPECT_EQ(budget.bucketCount(), 0u);
}

TEST(AnswerBudget, BothTablesStayWithinTheirCapacity) {
    AnswerBudget budget(kRule, 8);
    for (std::uint32_t address = 1; address <= 1000; ++address) {
        budget.earn(address, 10, 0);
        budget.markProven(address + 5000);
    }
    EXPECT_EQ(budget.bucketCount(), 8u);
    EXPECT_EQ(budget.provenCount(), 8u);
    // The latest proven address is kept while the first has been pushed out, so an address can
    // lose its proven state when the table is full.
    EXPECT_TRUE(budget.proven(1000 + 5000));
    EXPECT_FALSE(budget.proven(1 + 5000));
}

TEST(AnswerBudget, TheBurstIsRaisedToAdmitTheLargestNeededAnswer) {
    AnswerBudget budget(kRule, 16);
    budget.admitAtLeast(5000);
    EXPECT_TRUE(budget.lend(kA, 5000, 0));
    // A smaller demand does not lower a burst that was raised before.
    budget.admitAtLeast(10);
    EXPECT_EQ(budget.burstBytes(), 5000U);
}

}  // namespace
}  // namespace kiv
