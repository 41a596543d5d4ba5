#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kiv {

// The fragments already received, so that a resent fragment is acknowledged but not delivered
// twice. It remembers the newest 5001 keys (sender address, port and packet id); older ones are
// forgotten in arrival order. Keys live in a ring allocated once and are chained into 256
// hash buckets by index, so remembering a fragment never allocates. Used by the receive thread
// only.
class FragmentKeyMemory {
public:
    static constexpr std::size_t kCapacity = 5001;
    static constexpr std::size_t kBuckets = 256;

    FragmentKeyMemory();

    // True when the fragment was seen before; otherwise remembers it and returns false.
    bool seenBefore(std::uint32_t address, std::uint16_t port, std::uint32_t packetId);
    void clear();
    std::int32_t count() const { return static_cast<std::int32_t>(count_); }

private:
    static constexpr std::int32_t kNone = -1;

    struct Key {
        std::uint32_t address = 0;
        std::uint32_t packetId = 0;
        std::uint16_t port = 0;
        std::int32_t nextInBucket = kNone;
    };

    static std::size_t bucketOf(std::uint32_t address, std::uint16_t port, std::uint32_t packetId);
    void forgetOldest();

    std::vector<Key> ring_;  // arrival order, starting at oldest_
    std::array<std::int32_t, kBuckets> buckets_;
    std::size_t oldest_ = 0;
    std::size_t count_ = 0;
};

}  // namespace kiv
