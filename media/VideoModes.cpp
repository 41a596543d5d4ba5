/*
 * Looks up a picture size by mode number; the table's order has to match the TVideoDispMode
 * values, which index it directly.
 */
#include "media/VideoModes.h"

#include <array>

namespace kiv {

std::optional<VideoSize> videoModeSize(std::int32_t mode) {
    static constexpr std::array<VideoSize, 5> kSizes{
        {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}}};
    if (mode < 0 || mode >= static_cast<std::int32_t>(kSizes.size())) return std::nullopt;
    return kSizes[static_cast<std::size_t>(mode)];
}

}  // namespace kiv
