#include "transport/FragmentKeyMemory.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

constexpr std::uint32_t kRemember = FragmentKeyMemory::kRememberMs;

TEST(FragmentKeyMemory, RecognisesARepeatOfTheSameSenderAndPacket) {
    FragmentKeyMemory memory;
    EXPECT_FALSE(memory.seenBefore(0x0100007F, 4000, 1, 0));
    EXPECT_TRUE(memory.seenBefore(0x0100007F, 4000, 1, 0));
    EXPECT_FALSE(memory.seenBefore(0x0100007F, 4001, 1, 0));  // another port is another sender
    EXPECT_FALSE(memory.seenBefore(0x0200007F, 4000, 1, 0));
    EXPECT_FALSE(memory.seenBefore(0x0100007F, 4000, 2, 0));
    EXPECT_EQ(memory.count(), 4u);
}

// However many fragments arrive within the window, every one of them is still known at its
// end: the bound is in time, not in keys.
TEST(FragmentKeyMemory, RemembersEveryKeyForTheWholeWindowAtAnyRate) {
    FragmentKeyMemory memory;
    constexpr std::uint32_t kKeys = 200000;
    const Tick start = 0xFFFFF000;  // across the tick's wrap
    for (std::uint32_t id = 0; id < kKeys; ++id) {
        const Tick at = start + static_cast<Tick>(std::uint64_t{id} * kRemember / kKeys);
        ASSERT_FALSE(memory.seenBefore(id % 7, 9000, 0x7FFF0000u + id, at)) << id;
    }
    for (std::uint32_t id = 0; id < kKeys; id += 97) {
        ASSERT_TRUE(memory.seenBefore(id % 7, 9000, 0x7FFF0000u + id, start + kRemember)) << id;
    }
    EXPECT_EQ(memory.count(), kKeys);
}

TEST(FragmentKeyMemory, ForgetsAKeyOnceItsWindowHasPassed) {
    FragmentKeyMemory memory;
    for (std::uint32_t id = 1; id <= 50000; ++id) ASSERT_FALSE(memory.seenBefore(1, 2, id, 100));
    EXPECT_TRUE(memory.seenBefore(1, 2, 1, 100 + kRemember));

    // After the window a very late repeat passes again, and everything else is gone too.
    EXPECT_FALSE(memory.seenBefore(1, 2, 1, 101 + kRemember));
    EXPECT_EQ(memory.count(), 1u);
    EXPECT_FALSE(memory.seenBefore(1, 2, 2, 101 + kRemember));
    EXPECT_TRUE(memory.seenBefore(1, 2, 1, 101 + kRemember));
}

TEST(FragmentKeyMemory, ClearForgetsEverything) {
    FragmentKeyMemory memory;
    for (std::uint32_t id = 0; id < 5000; ++id) memory.seenBefore(1, 2, id, 0);
    memory.clear();
    EXPECT_EQ(memory.count(), 0u);
    EXPECT_FALSE(memory.seenBefore(1, 2, 3, 0));
    EXPECT_TRUE(memory.seenBefore(1, 2, 3, 0));
}

}  // namespace
}  // namespace kiv
