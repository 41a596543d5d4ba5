#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kiv {

// Fixed-size blocks for the transport's per-datagram buffers and records, cut from chunks of
// 100, so that the steady state costs no heap traffic. A chunk whose blocks are all free again
// goes back to the system, except one kept spare so that a pool hovering at a chunk's edge does
// not map and unmap on every call: after a flood the pool shrinks to what is still held.
// Larger requests come from the heap behind the same interface. One pool may be shared by
// several threads.
//
// Every block starts with an 8-byte header in front of the caller's bytes: the use count
// (int32, 1 while handed out) at offset 0, the heap flag (1 byte) at offset 4, then the block's
// index in its chunk and, while free, the index of the next free block. The stride is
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
        std::uint8_t index;     // pooled: place in the chunk
        std::uint8_t nextFree;  // pooled and free: next free block's index, kNoBlock at the end
        std::uint8_t unused;
    };
    static_assert(sizeof(Header) == kHeaderBytes);
    static_assert(kBlocksPerChunk < 255);

    // At the start of every chunk, in front of its blocks.
    struct Chunk {
        Chunk* prev;  // all chunks
        Chunk* next;
        Chunk* prevFree;  // chunks with a free block
        Chunk* nextFree;
        std::int32_t freeCount;
        std::uint8_t firstFree;
        bool inFreeList;
        std::uint8_t unused[2];
    };
    static constexpr std::size_t kChunkHeaderBytes = (sizeof(Chunk) + 7) & ~std::size_t{7};
    static constexpr std::uint8_t kNoBlock = 0xFF;

    static Header* headerOf(void* bytes);
    void* getFromHeap(std::uint32_t sizeBytes);
    void* getPooled();
    void releasePooled(Header* header);
    bool grow();
    std::byte* blockAt(Chunk* chunk, int index) const;
    Chunk* chunkOf(Header* header) const;
    void linkFree(Chunk* chunk, bool atFront);
    void unlinkFree(Chunk* chunk);
    void unmap(Chunk* chunk);

    mutable std::mutex mutex_;
    Chunk* chunks_ = nullptr;      // guarded by mutex_
    Chunk* freeChunks_ = nullptr;  // guarded by mutex_; partly used ones first, wholly free last
    Chunk* lastFree_ = nullptr;    // guarded by mutex_
    int wholeFreeChunks_ = 0;      // guarded by mutex_
    const std::uint32_t blockSize_;
    const std::size_t stride_;
    const std::size_t chunkBytes_;
    std::int32_t pooledCount_ = 0;  // guarded by mutex_
};

}  // namespace kiv
