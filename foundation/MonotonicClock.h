#pragma once

#include <chrono>
#include <cstdint>

namespace kiv {

// Milliseconds on the steady clock: the time line of the real event loops, which never wraps
// and never steps back.
inline std::uint64_t monotonicMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace kiv
