#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "foundation/Tick.h"

namespace kiv {

// Limits what the server sends to a sender address that has not yet shown that it receives
// the answers (by quoting a session key it could only have read from one). Such an address may
// be a forged source, so every answer is charged with all the sends the reliable layer may make
// of it, and paid for only out of what the address itself has sent: a forger gets back no more
// than he spends. The one exception is the answer that opens a session, which a new client
// needs before it can prove anything: it may be drawn from a bucket that holds one such answer
// and refills slowly. Both the buckets and the set of proven addresses are bounded tables that
// forget the oldest first.
class AnswerBudget {
public:
    struct Rule {
        std::size_t burstBytes = 8192;
        std::size_t refillBytesPerSecond = 1024;
    };

    AnswerBudget(Rule rule, std::size_t capacity);

    // True when `bytes` may go to `address` now; they are then taken from what it has earned.
    bool spend(std::uint32_t address, std::size_t bytes, Tick now);
    // Bytes received from `address`: it may be answered with as many, at most one burst ahead.
    void earn(std::uint32_t address, std::size_t bytes, Tick now);
    // Lends `bytes` from the address's bucket for the answer that opens a session; false when
    // the bucket does not hold them yet. A proven address needs no loan.
    bool lend(std::uint32_t address, std::size_t bytes, Tick now);
    // Raises the burst so that one answer of `bytes` always fits a full bucket.
    void admitAtLeast(std::size_t bytes) { rule_.burstBytes = std::max(rule_.burstBytes, bytes); }
    std::size_t burstBytes() const { return rule_.burstBytes; }
    void markProven(std::uint32_t address);
    bool proven(std::uint32_t address) const { return proven_.contains(address); }
    std::size_t bucketCount() const { return buckets_.size(); }
    std::size_t provenCount() const { return proven_.size(); }

private:
    struct Bucket {
        std::size_t bytes = 0;
        std::size_t earned = 0;
        Tick refilled = 0;
        std::list<std::uint32_t>::iterator age;
    };

    Bucket& bucketFor(std::uint32_t address, Tick now);
    void refill(Bucket& bucket, Tick now) const;

    Rule rule_;
    std::size_t capacity_;
    std::unordered_map<std::uint32_t, Bucket> buckets_;
    std::list<std::uint32_t> bucketAge_;  // front: used most recently
    std::unordered_map<std::uint32_t, std::list<std::uint32_t>::iterator> proven_;
    std::list<std::uint32_t> provenAge_;  // front: proven most recently
};

}  // namespace kiv
