#include "media/TVideoSplitPackage.h"

#include <algorithm>
#include <cstring>

#include "protocol/MediaMessages.h"

namespace kiv {

std::optional<TVideoSplitPackage::Fragment> TVideoSplitPackage::cut(
    std::span<const std::uint8_t> frame, std::size_t k) {
    auto header = readVideoFrameHeader(frame);
    if (!header) return std::nullopt;
    const std::size_t n = frame.size() - video_header::kBytes;
    if (k >= (n + kSliceBytes - 1) / kSliceBytes) return std::nullopt;
    const std::size_t begin = kSliceBytes * k;
    const std::size_t end = std::min(begin + kSliceBytes, n);
    header->fragmentLength = static_cast<std::int32_t>(end - begin);
    writeVideoFrameHeader(buffer_, *header);
    std::memcpy(buffer_.data() + video_header::kBytes, frame.data() + video_header::kBytes + begin,
                end - begin);
    return Fragment{std::span(buffer_.data(), video_header::kBytes + end - begin), end < n};
}

}  // namespace kiv
