#include "media/TVideoDecompress.h"

#include <cstring>
#include <exception>

#include "media/VideoDecoder.h"
#include "media/VideoModes.h"
#include "protocol/MediaMessages.h"

namespace kiv {

TVideoDecompress::TVideoDecompress()
    : output_(std::make_unique<std::uint8_t[]>(video_header::kBytes + kOutputCapacity)) {}

TVideoDecompress::~TVideoDecompress() = default;

void TVideoDecompress::start() {
    std::lock_guard lock(mutex_);
    startLocked();
}

void TVideoDecompress::stop() {
    std::lock_guard lock(mutex_);
    stopLocked();
}

void TVideoDecompress::startLocked() {
    decoder_.reset();
    decoder_ = VideoDecoder::create(width_, height_);
    running_ = true;
}

void TVideoDecompress::stopLocked() {
    decoder_.reset();
    running_ = false;
}

bool TVideoDecompress::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::int32_t TVideoDecompress::width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

std::int32_t TVideoDecompress::height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

std::optional<std::span<const std::uint8_t>> TVideoDecompress::decode(
    std::span<const std::uint8_t> frame) {
    std::lock_guard lock(mutex_);
    if (!running_) return std::nullopt;
    const auto header = readVideoFrameHeader(frame);
    if (!header) return std::nullopt;
    // Only the mode table's sizes: that bounds the picture and the decoder's memory whatever a
    // header claims.
    const auto size = videoModeSize(header->videoMode);
    if (!size || size->width != header->width || size->height != header->height)
        return std::nullopt;
    const auto data = frame.subspan(video_header::kBytes);
    if (header->dataLength <= 0 || static_cast<std::size_t>(header->dataLength) != data.size())
        return std::nullopt;
    try {
        if (header->width != width_ || header->height != height_) {
            videoMode_ = static_cast<std::uint8_t>(header->videoMode);
            width_ = header->width;
            height_ = header->height;
            startLocked();
        }
        if (!decoder_) return std::nullopt;
        std::size_t written = 0;
        const std::span<std::uint8_t> pixels(output_.get() + video_header::kBytes, kOutputCapacity);
        if (decoder_->decode(data, pixels, written) != VideoDecoder::Result::Ok || written == 0)
            return std::nullopt;
        VideoFrameHeader out = *header;
        out.dataLength = static_cast<std::int32_t>(written);
        writeVideoFrameHeader(std::span(output_.get(), video_header::kBytes), out);
        return std::span<const std::uint8_t>(output_.get(), video_header::kBytes + written);
    } catch (const std::exception&) {
        // Out of memory inside the codec: a fresh decoder, and this frame is lost.
        startLocked();
        return std::nullopt;
    }
}

}  // namespace kiv
