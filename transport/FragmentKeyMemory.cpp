#include "transport/FragmentKeyMemory.h"

namespace kiv {

FragmentKeyMemory::FragmentKeyMemory() : ring_(kCapacity) { buckets_.fill(kNone); }

std::size_t FragmentKeyMemory::bucketOf(std::uint32_t address, std::uint16_t port,
                                        std::uint32_t packetId) {
    // Packet ids of one sender are consecutive, so they alone spread a burst over the buckets.
    return (packetId ^ (packetId >> 8) ^ address ^ (address >> 16) ^ port) % kBuckets;
}

bool FragmentKeyMemory::seenBefore(std::uint32_t address, std::uint16_t port,
                                   std::uint32_t packetId) {
    const std::size_t bucket = bucketOf(address, port, packetId);
    for (std::int32_t i = buckets_[bucket]; i != kNone; i = ring_[static_cast<std::size_t>(i)].nextInBucket) {
        const Key& key = ring_[static_cast<std::size_t>(i)];
        if (key.packetId == packetId && key.address == address && key.port == port) return true;
    }
    if (count_ == kCapacity) forgetOldest();
    const std::size_t slot = (oldest_ + count_) % kCapacity;
    ring_[slot] = Key{address, packetId, port, buckets_[bucket]};
    buckets_[bucket] = static_cast<std::int32_t>(slot);
    ++count_;
    return false;
}

void FragmentKeyMemory::forgetOldest() {
    const Key& oldest = ring_[oldest_];
    std::int32_t* link = &buckets_[bucketOf(oldest.address, oldest.port, oldest.packetId)];
    while (*link != static_cast<std::int32_t>(oldest_)) link = &ring_[static_cast<std::size_t>(*link)].nextInBucket;
    *link = oldest.nextInBucket;
    oldest_ = (oldest_ + 1) % kCapacity;
    --count_;
}

void FragmentKeyMemory::clear() {
    buckets_.fill(kNone);
    oldest_ = 0;
    count_ = 0;
}

}  // namespace kiv
