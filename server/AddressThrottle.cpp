/*
 * Counts events per key within a fixed window and blocks a key once the limit is reached. record
 * does the counting, blocked only looks, and a block that has run out is cleared by the next
 * record. A map holds the counters and a list the keys by last use; each key must stay in both.
 */
#include "server/AddressThrottle.h"

namespace kiv {

// With a capacity of 0, entryFor would take back() of an empty list.
AddressThrottle::AddressThrottle(Rule rule, std::size_t capacity)
    : rule_(rule), capacity_(capacity == 0 ? 1 : capacity) {}

bool AddressThrottle::blocked(std::uint64_t key, Tick now) const {
    const auto found = entries_.find(key);
    if (found == entries_.end() || !found->second.isBlocked) return false;
    return ticksSince(now, found->second.blockedSince) < rule_.blockMs;
}

void AddressThrottle::record(std::uint64_t key, Tick now) {
    Entry& entry = entryFor(key, now);
    // Without this reset, a block shorter than the window would leave the count at the limit, and
    // the next single event would block again.
    if (entry.isBlocked && ticksSince(now, entry.blockedSince) >= rule_.blockMs) {
        entry.isBlocked = false;
        entry.count = 0;
        entry.windowStart = now;
    }
    if (ticksSince(now, entry.windowStart) >= rule_.windowMs) {
        entry.count = 0;
        entry.windowStart = now;
    }
    // Events during a block are counted but do not prolong it, since blockedSince is left alone.
    if (++entry.count >= rule_.limit && !entry.isBlocked) {
        entry.isBlocked = true;
        entry.blockedSince = now;
    }
}

void AddressThrottle::forget(std::uint64_t key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    byAge_.erase(found->second.age);
    entries_.erase(found);
}

AddressThrottle::Entry& AddressThrottle::entryFor(std::uint64_t key, Tick now) {
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        byAge_.splice(byAge_.begin(), byAge_, found->second.age);
        return found->second;
    }
    if (entries_.size() >= capacity_) {
        entries_.erase(byAge_.back());
        byAge_.pop_back();
    }
    byAge_.push_front(key);
    Entry& entry = entries_[key];
    entry.windowStart = now;
    entry.age = byAge_.begin();
    return entry;
}

}  // namespace kiv
