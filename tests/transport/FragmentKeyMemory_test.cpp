#include "transport/FragmentKeyMemory.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(FragmentKeyMemory, RecognisesARepeatOfTheSameSenderAndPacket) {
    FragmentKeyMemory memory;
    EXPECT_FALSE(memory.seenBefore(0x0100007F, 4000, 1));
    EXPECT_TRUE(memory.seenBefore(0x0100007F, 4000, 1));
    EXPECT_FALSE(memory.seenBefore(0x0100007F, 4001, 1));  // another port is another sender
    EXPECT_FALSE(memory.seenBefore(0x0200007F, 4000, 1));
    EXPECT_FALSE(memory.seenBefore(0x0100007F, 4000, 2));
    EXPECT_EQ(memory.count(), 4);
}

TEST(FragmentKeyMemory, ForgetsTheOldestKeyBeyond5001) {
    FragmentKeyMemory memory;
    for (std::uint32_t id = 1; id <= 5001; ++id) ASSERT_FALSE(memory.seenBefore(1, 2, id));
    EXPECT_EQ(memory.count(), 5001);
    EXPECT_TRUE(memory.seenBefore(1, 2, 1));  // still remembered at the cap

    EXPECT_FALSE(memory.seenBefore(1, 2, 5002));  // pushes out key 1
    EXPECT_EQ(memory.count(), 5001);
    EXPECT_TRUE(memory.seenBefore(1, 2, 2));
    EXPECT_FALSE(memory.seenBefore(1, 2, 1));  // a very late duplicate passes again
}

TEST(FragmentKeyMemory, ClearForgetsEverything) {
    FragmentKeyMemory memory;
    memory.seenBefore(1, 2, 3);
    memory.clear();
    EXPECT_EQ(memory.count(), 0);
    EXPECT_FALSE(memory.seenBefore(1, 2, 3));
}

}  // namespace
}  // namespace kiv
