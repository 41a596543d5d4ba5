#pragma once

#include <cstdint>

namespace kiv {

// The system's millisecond tick. It wraps every 2^32 ms (about 49.7 days), so ticks are only
// ever compared through their difference, never with a plain < on the raw values.
using Tick = std::uint32_t;

// Signed distance from `earlier` to `later`; correct across one wrap as long as the two ticks
// are less than 2^31 ms apart.
constexpr std::int32_t tickDiff(Tick later, Tick earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

// Milliseconds elapsed since `since`, as the unsigned difference the system's rules use
// ("now - then > 9999").
constexpr std::uint32_t ticksSince(Tick now, Tick since) {
    return now - since;
}

// True when `a` lies strictly before `b` on the wrapping time line.
constexpr bool tickBefore(Tick a, Tick b) {
    return tickDiff(a, b) < 0;
}

}  // namespace kiv
