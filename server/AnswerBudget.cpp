/*
 * Meters answers in bytes per sender address. Each unproven address has a bucket with two purses:
 * bytes, the loan that refill tops up with time, and earned, which earn and lend fill and spend
 * draws down. markProven drops the bucket, and from then on spend and lend agree at once until the
 * address is pushed out of the proven table. Both tables pair a map with an age list whose
 * iterators the map stores.
 */
#include "server/AnswerBudget.h"

#include <algorithm>

namespace kiv {

// At least 1, because eviction takes back() of an age list that must not be empty.
AnswerBudget::AnswerBudget(Rule rule, std::size_t capacity)
    : rule_(rule), capacity_(capacity == 0 ? 1 : capacity) {}

bool AnswerBudget::spend(std::uint32_t address, std::size_t bytes, Tick now) {
    if (proven(address)) return true;
    Bucket& bucket = bucketFor(address, now);
    if (bucket.earned < bytes) return false;
    bucket.earned -= bytes;
    return true;
}

void AnswerBudget::earn(std::uint32_t address, std::size_t bytes, Tick now) {
    if (proven(address)) return;
    Bucket& bucket = bucketFor(address, now);
    bucket.earned = std::min(rule_.burstBytes, bucket.earned + bytes);
}

bool AnswerBudget::lend(std::uint32_t address, std::size_t bytes, Tick now) {
    if (proven(address)) return true;
    Bucket& bucket = bucketFor(address, now);
    refill(bucket, now);
    if (bucket.bytes < bytes) return false;
    bucket.bytes -= bytes;
    // The loan becomes earnings for spend to use: lending 3000 from a full 8192 leaves 5192.
    bucket.earned += bytes;
    return true;
}

void AnswerBudget::markProven(std::uint32_t address) {
    const auto found = proven_.find(address);
    if (found != proven_.end()) {
        provenAge_.splice(provenAge_.begin(), provenAge_, found->second);
        return;
    }
    if (proven_.size() >= capacity_) {
        proven_.erase(provenAge_.back());
        provenAge_.pop_back();
    }
    provenAge_.push_front(address);
    proven_[address] = provenAge_.begin();
    const auto bucket = buckets_.find(address);
    if (bucket != buckets_.end()) {
        bucketAge_.erase(bucket->second.age);
        buckets_.erase(bucket);
    }
}

AnswerBudget::Bucket& AnswerBudget::bucketFor(std::uint32_t address, Tick now) {
    const auto found = buckets_.find(address);
    if (found != buckets_.end()) {
        bucketAge_.splice(bucketAge_.begin(), bucketAge_, found->second.age);
        return found->second;
    }
    if (buckets_.size() >= capacity_) {
        buckets_.erase(bucketAge_.back());
        bucketAge_.pop_back();
    }
    bucketAge_.push_front(address);
    Bucket& bucket = buckets_[address];
    bucket.bytes = rule_.burstBytes;
    bucket.refilled = now;
    bucket.age = bucketAge_.begin();
    return bucket;
}

void AnswerBudget::refill(Bucket& bucket, Tick now) const {
    const std::uint64_t elapsedMs = ticksSince(now, bucket.refilled);
    const std::uint64_t gained = elapsedMs * rule_.refillBytesPerSecond / 1000;
    // Keep the old time when less than a byte was gained, so that short intervals add up instead
    // of rounding away.
    if (gained == 0) return;
    bucket.bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(rule_.burstBytes, bucket.bytes + gained));
    bucket.refilled = now;
}

}  // namespace kiv
