#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kiv {

// The capture sizes a publisher can choose; the number travels in every video frame header.
enum TVideoDispMode : std::uint8_t {
    kVm160 = 0,  // 160 x 120
    kVm176 = 1,  // 176 x 144
    kVm320 = 2,  // 320 x 240
    kVm352 = 3,  // 352 x 288
    kVm640 = 4,  // 640 x 480
};

struct VideoSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// Nothing for a number outside the table.
std::optional<VideoSize> videoModeSize(std::int32_t mode);

// Raw pictures are 24-bit, blue-green-red in memory, bottom row first.
inline constexpr std::int32_t kVideoBitsPerPixel = 24;
constexpr std::size_t rawPictureBytes(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}
// The largest picture of the table, 640 x 480.
inline constexpr std::size_t kMaxRawPictureBytes = 921'600;
// Room for one compressed picture behind its header.
inline constexpr std::size_t kCompressedCapacity = 921'701;

}  // namespace kiv
