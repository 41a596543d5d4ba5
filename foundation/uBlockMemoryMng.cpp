#include "foundation/uBlockMemoryMng.h"

#include <sys/mman.h>

#include <cstdlib>

namespace kiv {

namespace {

std::size_t strideFor(std::uint32_t blockSizeBytes) {
    const std::size_t rounded = (static_cast<std::size_t>(blockSizeBytes) + 3) & ~std::size_t{3};
    return rounded + TBlockMemoryMng::kHeaderBytes;
}

}  // namespace

TBlockMemoryMng::TBlockMemoryMng(std::uint32_t blockSizeBytes)
    : blockSize_(blockSizeBytes),
      stride_(strideFor(blockSizeBytes)),
      chunkBytes_(kChunkHeaderBytes + kBlocksPerChunk * stride_) {}

TBlockMemoryMng::~TBlockMemoryMng() {
    while (chunks_ != nullptr) unmap(chunks_);
}

void* TBlockMemoryMng::get(std::uint32_t sizeBytes) {
    return sizeBytes > blockSize_ ? getFromHeap(sizeBytes) : getPooled();
}

void TBlockMemoryMng::release(void* bytes) {
    if (bytes == nullptr) return;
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

std::byte* TBlockMemoryMng::blockAt(Chunk* chunk, int index) const {
    return reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes +
           static_cast<std::size_t>(index) * stride_;
}

TBlockMemoryMng::Chunk* TBlockMemoryMng::chunkOf(Header* header) const {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::byte*>(header) - kChunkHeaderBytes -
                                    static_cast<std::size_t>(header->index) * stride_);
}

void* TBlockMemoryMng::getFromHeap(std::uint32_t sizeBytes) {
    void* block = std::malloc(kHeaderBytes + sizeBytes);
    if (block == nullptr) return nullptr;
    auto* header = static_cast<Header*>(block);
    *header = Header{1, 1, 0, 0, 0};
    return static_cast<std::byte*>(block) + kHeaderBytes;
}

// Partly used chunks are served first, so that the wholly free ones at the end of the list
// stay free and can go back.
void* TBlockMemoryMng::getPooled() {
    std::lock_guard lock(mutex_);
    if (freeChunks_ == nullptr && !grow()) return nullptr;
    Chunk* chunk = freeChunks_;
    if (chunk->freeCount == kBlocksPerChunk) --wholeFreeChunks_;
    auto* header = reinterpret_cast<Header*>(blockAt(chunk, chunk->firstFree));
    chunk->firstFree = header->nextFree;
    if (--chunk->freeCount == 0) unlinkFree(chunk);
    header->useCount = 1;
    return reinterpret_cast<std::byte*>(header) + kHeaderBytes;
}

void TBlockMemoryMng::releasePooled(Header* header) {
    std::lock_guard lock(mutex_);
    if (header->useCount <= 0) return;  // already free
    if (--header->useCount != 0) return;
    Chunk* chunk = chunkOf(header);
    header->nextFree = chunk->firstFree;
    chunk->firstFree = header->index;
    if (++chunk->freeCount == 1) {
        linkFree(chunk, true);
    } else if (chunk->freeCount == kBlocksPerChunk) {
        if (wholeFreeChunks_ > 0) {
            unmap(chunk);  // one spare is enough
        } else {
            ++wholeFreeChunks_;
            unlinkFree(chunk);
            linkFree(chunk, false);
        }
    }
}

// Blocks are chained so that the last block of the chunk is handed out first. The chunk comes
// straight from the system, so that giving it back returns its pages at once, whatever else
// the process holds around it.
bool TBlockMemoryMng::grow() {
    void* mapped =
        ::mmap(nullptr, chunkBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    auto* chunk = static_cast<Chunk*>(mapped);  // zeroed
    *chunk =
        Chunk{nullptr, chunks_, nullptr, nullptr, kBlocksPerChunk, kBlocksPerChunk - 1, false, {}};
    if (chunks_ != nullptr) chunks_->prev = chunk;
    chunks_ = chunk;
    for (int i = 0; i < kBlocksPerChunk; ++i) {
        auto* header = reinterpret_cast<Header*>(blockAt(chunk, i));
        header->index = static_cast<std::uint8_t>(i);
        header->nextFree = i == 0 ? kNoBlock : static_cast<std::uint8_t>(i - 1);
    }
    linkFree(chunk, true);
    ++wholeFreeChunks_;
    pooledCount_ += kBlocksPerChunk;
    return true;
}

void TBlockMemoryMng::linkFree(Chunk* chunk, bool atFront) {
    chunk->inFreeList = true;
    if (atFront) {
        chunk->prevFree = nullptr;
        chunk->nextFree = freeChunks_;
        (freeChunks_ ? freeChunks_->prevFree : lastFree_) = chunk;
        freeChunks_ = chunk;
    } else {
        chunk->nextFree = nullptr;
        chunk->prevFree = lastFree_;
        (lastFree_ ? lastFree_->nextFree : freeChunks_) = chunk;
        lastFree_ = chunk;
    }
}

void TBlockMemoryMng::unlinkFree(Chunk* chunk) {
    if (!chunk->inFreeList) return;
    chunk->inFreeList = false;
    (chunk->prevFree ? chunk->prevFree->nextFree : freeChunks_) = chunk->nextFree;
    (chunk->nextFree ? chunk->nextFree->prevFree : lastFree_) = chunk->prevFree;
}

void TBlockMemoryMng::unmap(Chunk* chunk) {
    unlinkFree(chunk);
    (chunk->prev ? chunk->prev->next : chunks_) = chunk->next;
    if (chunk->next) chunk->next->prev = chunk->prev;
    pooledCount_ -= kBlocksPerChunk;
    ::munmap(chunk, chunkBytes_);
}

}  // namespace kiv
