#include "transport/FragmentKeyMemory.h"

#include <bit>

namespace kiv {

FragmentKeyMemory::FragmentKeyMemory() {
    resize(kInitialRing);
}

std::size_t FragmentKeyMemory::homeOf(std::uint32_t address, std::uint16_t port,
                                      std::uint32_t packetId) const {
    const std::uint64_t mixed =
        ((std::uint64_t{address} << 32) | packetId) ^ (std::uint64_t{port} * 0xC2B2AE3D27D4EB4Full);
    return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15ull) >> (64 - indexBits_));
}

std::size_t FragmentKeyMemory::homeOf(const Key& key) const {
    return homeOf(key.address, key.port, key.packetId);
}

bool FragmentKeyMemory::seenBefore(std::uint32_t address, std::uint16_t port,
                                   std::uint32_t packetId, Tick now) {
    forgetOlderThan(now);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = homeOf(address, port, packetId); index_[i] != kEmpty; i = (i + 1) & mask) {
        const Key& key = ring_[index_[i] - 1];
        if (key.packetId == packetId && key.address == address && key.port == port) return true;
    }
    if (count_ == ring_.size()) resize(ring_.size() * 2);
    const std::size_t slot = (oldest_ + count_) & (ring_.size() - 1);
    ring_[slot] = Key{address, packetId, port, now};
    ++count_;
    insertIndex(slot);
    return false;
}

void FragmentKeyMemory::forgetOlderThan(Tick now) {
    while (count_ > 0 && ticksSince(now, ring_[oldest_].arrived) > kRememberMs) forgetOldest();
    // A burst is over: give back most of what it took, keeping room to double again.
    if (ring_.size() > kInitialRing && count_ < ring_.size() / 8) resize(ring_.size() / 4);
}

// Linear probing with backward-shift deletion, so the index never fills with tombstones.
void FragmentKeyMemory::forgetOldest() {
    const std::size_t mask = index_.size() - 1;
    std::size_t hole = homeOf(ring_[oldest_]);
    while (index_[hole] != oldest_ + 1) hole = (hole + 1) & mask;
    for (std::size_t next = (hole + 1) & mask; index_[next] != kEmpty; next = (next + 1) & mask) {
        const std::size_t home = homeOf(ring_[index_[next] - 1]);
        // The entry at `next` may move into the hole unless its home lies cyclically in
        // (hole, next].
        const bool stays =
            hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays) continue;
        index_[hole] = index_[next];
        hole = next;
    }
    index_[hole] = kEmpty;
    oldest_ = (oldest_ + 1) & (ring_.size() - 1);
    --count_;
}

void FragmentKeyMemory::insertIndex(std::size_t slot) {
    const std::size_t mask = index_.size() - 1;
    std::size_t i = homeOf(ring_[slot]);
    while (index_[i] != kEmpty) i = (i + 1) & mask;
    index_[i] = static_cast<std::uint32_t>(slot + 1);
}

// Ring sizes are powers of two; the index keeps a load of at most one half.
void FragmentKeyMemory::resize(std::size_t ringSize) {
    std::vector<Key> ring(ringSize);
    for (std::size_t i = 0; i < count_; ++i) ring[i] = ring_[(oldest_ + i) & (ring_.size() - 1)];
    ring_ = std::move(ring);
    oldest_ = 0;
    indexBits_ = std::countr_zero(ringSize * 2);
    index_.assign(ringSize * 2, kEmpty);
    for (std::size_t slot = 0; slot < count_; ++slot) insertIndex(slot);
}

void FragmentKeyMemory::clear() {
    count_ = 0;
    oldest_ = 0;
    if (ring_.size() != kInitialRing) {
        resize(kInitialRing);
    } else {
        index_.assign(index_.size(), kEmpty);
    }
}

}  // namespace kiv
