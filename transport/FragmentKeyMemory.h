#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Tick.h"

namespace kiv {

// The fragments already received, so that a resent fragment is acknowledged but not delivered
// twice. A key (sender address, port and packet id) is remembered for kRememberMs after its
// first arrival and then forgotten: a sender's last resend leaves at most 700 + 900 + 1100 ms
// plus three timer intervals (4.2 s) after the first send, and the rest of the bound is room
// for a late timer and a slow path. The bound is in time, not in keys, so duplicates are
// caught exactly at any rate; memory grows with the rate (16 bytes per key in a ring, 8 in the
// index) and shrinks again when it falls.
//
// Keys live in a ring in arrival order and are found through an open-addressing index of ring
// slots, so that remembering and forgetting cost no allocation once the ring is large enough.
// Used by the receive thread only.
class FragmentKeyMemory {
public:
    static constexpr std::uint32_t kRememberMs = 6000;

    FragmentKeyMemory();

    // True when the fragment arrived within the last kRememberMs; otherwise remembers it as
    // arriving at `now` and returns false. Keys older than kRememberMs are forgotten first.
    bool seenBefore(std::uint32_t address, std::uint16_t port, std::uint32_t packetId, Tick now);
    void clear();
    std::size_t count() const { return count_; }

private:
    struct Key {
        std::uint32_t address = 0;
        std::uint32_t packetId = 0;
        std::uint16_t port = 0;
        Tick arrived = 0;
    };

    static constexpr std::size_t kInitialRing = 1024;
    static constexpr std::uint32_t kEmpty = 0;  // index entries hold ring slot + 1

    std::size_t homeOf(const Key& key) const;
    std::size_t homeOf(std::uint32_t address, std::uint16_t port, std::uint32_t packetId) const;
    void forgetOlderThan(Tick now);
    void forgetOldest();
    void insertIndex(std::size_t slot);
    void resize(std::size_t ringSize);

    std::vector<Key> ring_;             // arrival order, starting at oldest_
    std::vector<std::uint32_t> index_;  // twice the ring's size, linear probing
    std::size_t oldest_ = 0;
    std::size_t count_ = 0;
    int indexBits_ = 0;
};

}  // namespace kiv
