/*
 * Doubles the wait per attempt, caps it and subtracts jitter.
 */
#include "session/ReconnectBackoff.h"

#include <algorithm>

namespace kiv {

std::uint32_t ReconnectBackoff::next() {
    std::uint32_t stepMs = kFirstMs;
    // Doubling stops at 32000, so no step_ overflows stepMs.
    for (int i = 0; i < step_ && stepMs < kLongestMs; ++i) stepMs *= 2;
    stepMs = std::min(stepMs, kLongestMs);
    ++step_;
    std::uniform_int_distribution<std::uint32_t> jitter(0, stepMs / 5);
    return stepMs - jitter(random_);
}

}  // namespace kiv
