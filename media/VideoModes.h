#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

namespace kiv {

// The video modes: the picture sizes a stream may have, by the number its frame header carries.
struct VideoModeSize {
    std::int32_t width;
    std::int32_t height;
};

inline constexpr VideoModeSize kVideoModeSizes[] = {
    {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};

constexpr std::optional<VideoModeSize> videoModeSize(std::int32_t mode) {
    if (mode < 0 || mode >= static_cast<std::int32_t>(std::size(kVideoModeSizes)))
        return std::nullopt;
    return kVideoModeSizes[mode];
}

}  // namespace kiv
