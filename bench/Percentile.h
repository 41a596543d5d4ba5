#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kiv::bench {

// The value at `fraction` of the sorted samples (nearest rank below); 0 without samples.
inline double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

inline std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kiv::bench
