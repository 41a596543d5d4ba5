#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "foundation/Tick.h"

namespace kiv {

// Counts events (failed logins, registrations) per key: an address, an account, a member at a
// room. A key that reaches the limit within the window is refused until the block ends. The
// table is bounded: the key heard from longest ago is forgotten first, so a flood of keys
// costs at most `capacity` entries.
class AddressThrottle {
public:
    struct Rule {
        int limit = 5;
        std::uint32_t windowMs = 60000;
        std::uint32_t blockMs = 300000;
    };

    AddressThrottle(Rule rule, std::size_t capacity);

    bool blocked(std::uint64_t key, Tick now) const;
    void record(std::uint64_t key, Tick now);
    void forget(std::uint64_t key);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        int count = 0;
        Tick windowStart = 0;
        Tick blockedSince = 0;
        bool isBlocked = false;
        std::list<std::uint64_t>::iterator age;
    };

    Entry& entryFor(std::uint64_t key, Tick now);

    Rule rule_;
    std::size_t capacity_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::list<std::uint64_t> byAge_;  // front: heard from most recently
};

}  // namespace kiv
