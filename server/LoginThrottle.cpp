/*
 * Keeps failure counts per account and per source under one mutex. A failure from a proven address
 * goes into both, yet blocked then asks only the source count.
 */
#include "server/LoginThrottle.h"

namespace kiv {

bool LoginThrottle::blocked(std::int32_t userId, std::uint32_t address, bool proven,
                            Tick now) const {
    // Going through uint32 stops sign extension: -1 becomes 4294967295.
    const std::uint64_t account = static_cast<std::uint32_t>(userId);
    std::lock_guard lock(mutex_);
    if (proven) return sources_.blocked(address, now);
    return accounts_.blocked(account, now);
}

void LoginThrottle::failed(std::int32_t userId, std::uint32_t address, bool proven, Tick now) {
    const std::uint64_t account = static_cast<std::uint32_t>(userId);
    std::lock_guard lock(mutex_);
    accounts_.record(account, now);
    if (proven) sources_.record(address, now);
}

}  // namespace kiv
