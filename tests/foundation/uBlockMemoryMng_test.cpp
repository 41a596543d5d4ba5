#include "foundation/uBlockMemoryMng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace kiv {
namespace {

// The header in front of every block: use count (int32) at 0, heap flag at 4.
std::int32_t useCountOf(void* bytes) {
    std::int32_t count = 0;
    std::memcpy(&count, static_cast<unsigned char*>(bytes) - 8, sizeof count);
    return count;
}

int heapFlagOf(void* bytes) {
    return static_cast<unsigned char*>(bytes)[-4];
}

std::uintptr_t addressOf(void* bytes) {
    return reinterpret_cast<std::uintptr_t>(bytes);
}

TEST(TBlockMemoryMng, StrideIsTheBlockSizeRoundedUpToFourPlusTheHeader) {
    struct StrideCase {
        std::uint32_t blockSize;
        std::size_t stride;
    };
    const StrideCase cases[] = {
        {10, 20}, {832, 840}, {2048, 2056}, {24, 32}, {1, 12}, {4, 12}, {0, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TBlockMemoryMng(c.blockSize).stride(), c.stride) << c.blockSize;
    }
}

// What a pool for records with pointers relies on: a block size that is a multiple of 8 gives
// 8-byte aligned blocks, pooled and from the heap; other sizes give 4-byte alignment only.
TEST(TBlockMemoryMng, BlocksOfAMultipleOfEightBytesAreEightByteAligned) {
    struct AlignmentCase {
        std::uint32_t blockSize;
        std::uintptr_t alignment;
    };
    const AlignmentCase cases[] = {{8, 8}, {24, 8}, {832, 8}, {2048, 8}, {10, 4}, {12, 4}};
    for (const auto& c : cases) {
        TBlockMemoryMng pool(c.blockSize);
        std::vector<void*> blocks;
        for (int i = 0; i < 2 * TBlockMemoryMng::kBlocksPerChunk; ++i)
            blocks.push_back(pool.get(c.blockSize));
        blocks.push_back(pool.get(c.blockSize + 8));  // from the heap
        std::uintptr_t common = 0;
        for (void* block : blocks) {
            ASSERT_NE(block, nullptr);
            common |= addressOf(block);
        }
        // The lowest set bit over all addresses is the alignment they all share.
        EXPECT_EQ(common & (~common + 1), c.alignment) << c.blockSize;
        for (void* block : blocks) pool.release(block);
    }
}

TEST(TBlockMemoryMng, AChunkHandsOutItsLastBlockFirstAndThenWalksDown) {
    TBlockMemoryMng pool(10);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(pool.get(10));

    EXPECT_EQ(pool.pooledCount(), 100);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(addressOf(blocks[i - 1]) - addressOf(blocks[i]), 20u) << i;
    }
    for (void* block : blocks) pool.release(block);
}

TEST(TBlockMemoryMng, The101stHeldBlockGrowsASecondChunk) {
    TBlockMemoryMng pool(832);
    EXPECT_EQ(pool.pooledCount(), 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(pool.get(832));
    EXPECT_EQ(pool.pooledCount(), 100);

    void* extra = pool.get(832);

    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.pooledCount(), 200);
    const auto [low, high] = std::minmax_element(
        blocks.begin(), blocks.end(), [](void* a, void* b) { return addressOf(a) < addressOf(b); });
    EXPECT_TRUE(addressOf(extra) < addressOf(*low) || addressOf(extra) > addressOf(*high));
    blocks.push_back(extra);
    for (void* block : blocks) pool.release(block);
}

TEST(TBlockMemoryMng, ReleasedBlocksAreReusedWithoutGrowing) {
    TBlockMemoryMng pool(2048);
    void* first = pool.get(2048);
    pool.release(first);
    for (int i = 0; i < 1000; ++i) {
        void* block = pool.get(100);
        ASSERT_EQ(block, first);
        pool.release(block);
    }
    EXPECT_EQ(pool.pooledCount(), 100);
}

TEST(TBlockMemoryMng, PooledHeaderCountsUse) {
    TBlockMemoryMng pool(10);
    void* block = pool.get(10);
    EXPECT_EQ(useCountOf(block), 1);
    EXPECT_EQ(heapFlagOf(block), 0);

    pool.release(block);
    EXPECT_EQ(useCountOf(block), 0);  // the pool still owns the memory
}

TEST(TBlockMemoryMng, ReleasingTwiceLeavesTheBlockFreeOnce) {
    TBlockMemoryMng pool(10);
    void* block = pool.get(10);

    pool.release(block);
    pool.release(block);
    EXPECT_EQ(useCountOf(block), 0);

    void* again = pool.get(10);
    void* other = pool.get(10);
    EXPECT_EQ(again, block);
    EXPECT_NE(other, block);
    pool.release(again);
    pool.release(other);
}

TEST(TBlockMemoryMng, LargerRequestsComeFromTheHeapAndGoBackToIt) {
    TBlockMemoryMng pool(64);
    void* big = pool.get(65);

    ASSERT_NE(big, nullptr);
    EXPECT_EQ(heapFlagOf(big), 1);
    EXPECT_EQ(useCountOf(big), 1);
    EXPECT_EQ(pool.pooledCount(), 0);
    std::memset(big, 0xAB, 65);  // the sanitizer checks the whole request is there

    pool.release(big);  // the leak checker tells if it stayed allocated
    EXPECT_EQ(pool.pooledCount(), 0);
}

TEST(TBlockMemoryMng, RequestsUpToTheBlockSizeArePooled) {
    TBlockMemoryMng pool(64);
    for (std::uint32_t size : {0u, 1u, 63u, 64u}) {
        void* block = pool.get(size);
        EXPECT_EQ(heapFlagOf(block), 0) << size;
        pool.release(block);
    }
    EXPECT_EQ(pool.pooledCount(), 100);
}

TEST(TBlockMemoryMng, BlocksAreFourByteAligned) {
    for (std::uint32_t blockSize : {1u, 2u, 3u, 5u, 10u, 24u}) {
        TBlockMemoryMng pool(blockSize);
        std::vector<void*> blocks;
        for (int i = 0; i < 101; ++i) blocks.push_back(pool.get(blockSize));
        blocks.push_back(pool.get(blockSize + 1));
        for (void* block : blocks) {
            EXPECT_EQ(addressOf(block) % 4, 0u) << blockSize;
            pool.release(block);
        }
    }
}

TEST(TBlockMemoryMng, ReleasingNullIsHarmless) {
    TBlockMemoryMng pool(10);
    pool.release(nullptr);
    EXPECT_EQ(pool.pooledCount(), 0);
}

// Each thread stamps every byte of the blocks it holds with its own mark and checks the mark
// before it lets go: a block handed to two holders at once would show the other's mark.
TEST(TBlockMemoryMng, ThreadsSharingAPoolNeverHoldTheSameBlock) {
    constexpr int kThreads = 4;
    constexpr int kHeld = 50;
    constexpr int kRounds = 400;
    constexpr std::uint32_t kBlockSize = 24;
    TBlockMemoryMng pool(kBlockSize);
    std::atomic<int> clashes{0};

    auto work = [&](unsigned char mark) {
        std::vector<unsigned char*> held;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kHeld; ++i) {
                auto* block = static_cast<unsigned char*>(pool.get(kBlockSize));
                std::memset(block, mark, kBlockSize);
                held.push_back(block);
            }
            for (unsigned char* block : held) {
                if (std::count(block, block + kBlockSize, mark) != kBlockSize) ++clashes;
                pool.release(block);
            }
            held.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, static_cast<unsigned char>(t + 1));
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(clashes.load(), 0);
    EXPECT_GE(pool.pooledCount(), 100);
    EXPECT_LE(pool.pooledCount(), kThreads * kHeld);  // grown only as far as blocks were held
}

}  // namespace
// After a flood the pool shrinks to what is still held, plus one spare chunk.
TEST(TBlockMemoryMng, WhollyFreeChunksGoBackBeyondOneSpare) {
    struct ShrinkCase {
        int held;      // blocks taken at the peak
        int kept;      // of those, still held at the end
        int expected;  // pooled blocks afterwards
    };
    const ShrinkCase cases[] = {{1000, 0, 100}, {1000, 150, 300}, {250, 100, 200}, {100, 100, 100}};
    for (const auto& c : cases) {
        TBlockMemoryMng pool(64);
        std::vector<void*> blocks;
        for (int i = 0; i < c.held; ++i) blocks.push_back(pool.get(64));
        // Released from the end: the first blocks taken fill whole chunks.
        while (static_cast<int>(blocks.size()) > c.kept) {
            pool.release(blocks.back());
            blocks.pop_back();
        }
        EXPECT_EQ(pool.pooledCount(), c.expected) << c.held << " " << c.kept;
        // What was given back is cut again on demand, and the held blocks are intact.
        for (void* block : blocks) std::memset(block, 0x5A, 64);
        std::vector<void*> again;
        for (int i = 0; i < 300; ++i) again.push_back(pool.get(64));
        for (void* block : again) {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::find(blocks.begin(), blocks.end(), block), blocks.end());
        }
        for (void* block : again) pool.release(block);
        for (void* block : blocks) pool.release(block);
        EXPECT_EQ(pool.pooledCount(), 100);
    }
}

// Blocks scattered over many chunks keep them all; the chunks go as their last block does.
TEST(TBlockMemoryMng, AChunkGoesOnlyWhenItsLastBlockDoes) {
    TBlockMemoryMng pool(24);
    std::vector<void*> blocks;
    for (int i = 0; i < 500; ++i) blocks.push_back(pool.get(24));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 100 != 0) pool.release(blocks[i]);
    }
    EXPECT_EQ(pool.pooledCount(), 500);  // one block still held in each chunk
    for (std::size_t i = 0; i < blocks.size(); i += 100) pool.release(blocks[i]);
    EXPECT_EQ(pool.pooledCount(), 100);
}

}  // namespace kiv
