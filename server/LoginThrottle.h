#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/Tick.h"
#include "server/AddressThrottle.h"

namespace kiv {

// Failed password checks, shared by the hall port and the web side. A failure counts against
// the account and, when the source has proven its address, against that source. An address
// that has not proven itself may be forged, so it is never blocked on its own count: else five
// forged failures would lock out everyone behind it. An account under attack stays open to
// proven sources, whose own count limits them. Safe from any thread.
class LoginThrottle {
public:
    static constexpr AddressThrottle::Rule kAccountRule{5, 60000, 300000};
    static constexpr AddressThrottle::Rule kSourceRule{5, 60000, 300000};
    static constexpr std::size_t kCapacity = 65536;

    bool blocked(std::int32_t userId, std::uint32_t address, bool proven, Tick now) const;
    void failed(std::int32_t userId, std::uint32_t address, bool proven, Tick now);

private:
    mutable std::mutex mutex_;
    AddressThrottle accounts_{kAccountRule, kCapacity};  // guarded by mutex_
    AddressThrottle sources_{kSourceRule, kCapacity};    // guarded by mutex_
};

}  // namespace kiv
