#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace kiv {

// The level a panel shows for the largest magnitude of a meter window: m x 100 / 15000,
// unclamped, so that a full-scale sample gives 218.
constexpr int audioLevel(int peak) {
    return peak * 100 / 15000;
}

inline int audioPeak(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

}  // namespace kiv
