#include "foundation/uBlockMemoryMng.h"

#include <cstdlib>
#include <new>

namespace kiv {

namespace {

std::size_t strideFor(std::uint32_t blockSizeBytes) {
    const std::size_t rounded = (static_cast<std::size_t>(blockSizeBytes) + 3) & ~std::size_t{3};
    return rounded + TBlockMemoryMng::kHeaderBytes;
}

}  // namespace

TBlockMemoryMng::TBlockMemoryMng(std::uint32_t blockSizeBytes)
    : blockSize_(blockSizeBytes), stride_(strideFor(blockSizeBytes)) {}

TBlockMemoryMng::~TBlockMemoryMng() {
    for (std::byte* chunk : chunks_)
        std::free(chunk);
}

void* TBlockMemoryMng::get(std::uint32_t sizeBytes) {
    return sizeBytes > blockSize_ ? getFromHeap(sizeBytes) : getPooled();
}

void TBlockMemoryMng::release(void* bytes) {
    if (bytes == nullptr)
        return;
    Header* header = headerOf(bytes);
    // The heap flag of a pooled block is never written after its chunk was zeroed, so it can
    // be read without the lock.
    if (header->heapFlag == 0) {
        releasePooled(header);
    } else {
        std::free(header);  // nothing ever raises a heap block's use count above 1
    }
}

std::int32_t TBlockMemoryMng::pooledCount() const {
    std::lock_guard lock(mutex_);
    return pooledCount_;
}

TBlockMemoryMng::Header* TBlockMemoryMng::headerOf(void* bytes) {
    return reinterpret_cast<Header*>(static_cast<std::byte*>(bytes) - kHeaderBytes);
}

void* TBlockMemoryMng::getFromHeap(std::uint32_t sizeBytes) {
    void* block = std::malloc(kHeaderBytes + sizeBytes);
    if (block == nullptr)
        return nullptr;
    auto* header = static_cast<Header*>(block);
    *header = Header{1, 1, {}};
    return static_cast<std::byte*>(block) + kHeaderBytes;
}

void* TBlockMemoryMng::getPooled() {
    std::lock_guard lock(mutex_);
    if (freeBlocks_.count() == 0 && !grow())
        return nullptr;
    auto* block = static_cast<std::byte*>(*freeBlocks_.pop());
    reinterpret_cast<Header*>(block)->useCount = 1;
    return block + kHeaderBytes;
}

void TBlockMemoryMng::releasePooled(Header* header) {
    std::lock_guard lock(mutex_);
    if (header->useCount <= 0)
        return;  // already free
    if (--header->useCount == 0)
        freeBlocks_.push(header);
}

// Pushes the blocks in address order, so the last block of the chunk is handed out first.
// A free stack node per block is allocated here, once; afterwards get and release only move
// nodes between the stack and its spare list.
bool TBlockMemoryMng::grow() {
    auto* chunk = static_cast<std::byte*>(std::calloc(kBlocksPerChunk, stride_));
    if (chunk == nullptr)
        return false;
    try {
        chunks_.push_back(chunk);
    } catch (const std::bad_alloc&) {
        std::free(chunk);
        return false;
    }
    int pushed = 0;
    try {
        for (; pushed < kBlocksPerChunk; ++pushed)
            freeBlocks_.push(chunk + pushed * stride_);
    } catch (const std::bad_alloc&) {
        // The blocks pushed so far are usable; the rest of the chunk stays idle.
    }
    pooledCount_ += pushed;
    return pushed > 0;
}

}  // namespace kiv
