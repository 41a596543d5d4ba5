#include "server/AnswerBudget.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

constexpr AnswerBudget::Rule kRule{1000, 100};
constexpr std::uint32_t kA = 0x0100007F;
constexpr std::uint32_t kB = 0x0200007F;

TEST(AnswerBudget, AnUnprovenAddressGetsTheBurstAndThenOnlyTheRefill) {
    AnswerBudget budget(kRule, 16);
    EXPECT_TRUE(budget.spend(kA, 600, 0));
    EXPECT_TRUE(budget.spend(kA, 400, 0));
    EXPECT_FALSE(budget.spend(kA, 1, 0));
    EXPECT_FALSE(budget.spend(kA, 200, 1000));  // one second refills 100 bytes
    EXPECT_TRUE(budget.spend(kA, 100, 1000));
    EXPECT_TRUE(budget.spend(kB, 1000, 1000));  // buckets are per address
}

TEST(AnswerBudget, TheRefillNeverExceedsTheBurst) {
    AnswerBudget budget(kRule, 16);
    EXPECT_TRUE(budget.spend(kA, 1000, 0));
    EXPECT_FALSE(budget.spend(kA, 1001, 3600000));
    EXPECT_TRUE(budget.spend(kA, 1000, 3600000));
}

TEST(AnswerBudget, AProvenAddressIsNeverHeldBack) {
    AnswerBudget budget(kRule, 16);
    EXPECT_TRUE(budget.spend(kA, 1000, 0));
    budget.markProven(kA);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(budget.spend(kA, 1000, 0));
    EXPECT_EQ(budget.bucketCount(), 0u);
}

TEST(AnswerBudget, BothTablesStayWithinTheirCapacity) {
    AnswerBudget budget(kRule, 8);
    for (std::uint32_t address = 1; address <= 1000; ++address) {
        budget.spend(address, 10, 0);
        budget.markProven(address + 5000);
    }
    EXPECT_EQ(budget.bucketCount(), 8u);
    EXPECT_EQ(budget.provenCount(), 8u);
    EXPECT_TRUE(budget.proven(1000 + 5000));
    EXPECT_FALSE(budget.proven(1 + 5000));
}

}  // namespace
}  // namespace kiv
