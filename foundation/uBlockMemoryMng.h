#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/uDataStructure.h"

namespace kiv {

// Fixed-size blocks for the transport's per-datagram buffers and records, cut from chunks of
// 100 that live until the pool is destroyed, so that the steady state costs no heap traffic.
// Larger requests come from the heap behind the same interface. One pool may be shared by
// several threads.
//
// Every block starts with an 8-byte header in front of the caller's bytes: the use count
// (int32, 1 while handed out) at offset 0 and the heap flag (1 byte) at offset 4. The stride is
// the block size rounded up to 4 plus the header, and chunks and heap blocks come from malloc,
// so the caller's bytes are 8-byte aligned when the block size is a multiple of 8 and only
// 4-byte aligned otherwise. A pool for records holding pointers, doubles or 64-bit integers
// takes a block size that is a multiple of 8, as the transport's pools do.
class TBlockMemoryMng {
public:
    static constexpr int kBlocksPerChunk = 100;
    static constexpr std::size_t kHeaderBytes = 8;

    explicit TBlockMemoryMng(std::uint32_t blockSizeBytes);
    // Blocks still handed out become invalid.
    ~TBlockMemoryMng();
    TBlockMemoryMng(const TBlockMemoryMng&) = delete;
    TBlockMemoryMng& operator=(const TBlockMemoryMng&) = delete;

    // At least `sizeBytes` usable bytes: a pooled block up to the block size, a heap block
    // above it. nullptr when the heap is exhausted.
    void* get(std::uint32_t sizeBytes);
    // Gives back a block from get(). A pooled block released twice stays free once; nullptr
    // is ignored. A heap block is gone after its release, so releasing it again is a bug that
    // cannot be caught.
    void release(void* bytes);

    std::uint32_t blockSize() const { return blockSize_; }
    // Distance between the starts of neighbouring blocks in a chunk.
    std::size_t stride() const { return stride_; }
    std::int32_t pooledCount() const;

private:
    struct Header {
        std::int32_t useCount;
        std::uint8_t heapFlag;
        std::uint8_t unused[3];
    };
    static_assert(sizeof(Header) == kHeaderBytes);

    static Header* headerOf(void* bytes);
    void* getFromHeap(std::uint32_t sizeBytes);
    void* getPooled();
    void releasePooled(Header* header);
    bool grow();

    mutable std::mutex mutex_;
    std::vector<std::byte*> chunks_;  // guarded by mutex_
    TThreadStack freeBlocks_;         // guarded by mutex_; holds block starts
    const std::uint32_t blockSize_;
    const std::size_t stride_;
    std::int32_t pooledCount_ = 0;  // guarded by mutex_
};

}  // namespace kiv
