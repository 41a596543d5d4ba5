#include "media/TVideoCombinPackage.h"

#include <cstring>

#include "protocol/MediaMessages.h"

namespace kiv {

namespace {
constexpr std::int64_t kMaxData =
    static_cast<std::int64_t>(TVideoCombinPackage::kBufferBytes) - video_header::kBytes;
}

TVideoCombinPackage::TVideoCombinPackage()
    : buffer_(std::make_unique<std::uint8_t[]>(kBufferBytes)) {}

void TVideoCombinPackage::reset() {
    currentFrame_ = -1;
    gathered_ = 0;
    overflowed_ = false;
}

std::optional<std::span<const std::uint8_t>> TVideoCombinPackage::add(
    std::span<const std::uint8_t> fragment) {
    const auto read = readVideoFragment(fragment);
    if (!read) return std::nullopt;
    const auto slice = read->data;
    const auto& header = read->header;

    if (currentFrame_ >= 0 && header.frameNumber == currentFrame_) {
        // An overflowed frame stays dead, so a later short slice cannot make its count match.
        if (overflowed_) return std::nullopt;
        if (gathered_ + static_cast<std::int64_t>(slice.size()) > kMaxData) {
            overflowed_ = true;
            return std::nullopt;
        }
        std::memcpy(buffer_.get() + video_header::kBytes + gathered_, slice.data(), slice.size());
        gathered_ += static_cast<std::int32_t>(slice.size());
    } else {
        currentFrame_ = header.frameNumber;
        gathered_ = 0;
        overflowed_ = static_cast<std::int64_t>(slice.size()) > kMaxData;
        if (overflowed_) return std::nullopt;
        std::memcpy(buffer_.get(), fragment.data(), fragment.size());
        gathered_ = static_cast<std::int32_t>(slice.size());
    }
    if (gathered_ != header.dataLength) return std::nullopt;
    // Completion goes by the last fragment's data length; a sender whose fragments disagree
    // must not leave the first one's in the frame, which the decoder checks against the data.
    VideoFrameHeader first = *readVideoFrameHeader(std::span(buffer_.get(), video_header::kBytes));
    first.dataLength = gathered_;
    writeVideoFrameHeader(std::span(buffer_.get(), video_header::kBytes), first);
    const std::span<const std::uint8_t> frame(
        buffer_.get(), video_header::kBytes + static_cast<std::size_t>(gathered_));
    // Done with this number: a sender that restarts its encoder counts from 0 again, and
    // that frame must not be glued onto this one.
    currentFrame_ = -1;
    return frame;
}

}  // namespace kiv
