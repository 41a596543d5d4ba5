/*
 * Turns raw frames, header plus pixels, into compressed frames with a new header. compress refuses
 * what comes too soon or whose header and size disagree, encodes the rest straight into output_
 * behind the space for the header, and returns a view that the next call may overwrite; an empty
 * result means no frame. start must come first, and a picture of another size triggers it again
 * with that size.
 */
#include "media/TVideoCompress.h"

#include "protocol/MediaMessages.h"

namespace kiv {

TVideoCompress::TVideoCompress(EventLoop& loop, const VideoEncoderSettings& settings)
    : loop_(loop), settings_(settings), output_(video_header::kBytes + kCompressedCapacity) {}

TVideoCompress::~TVideoCompress() = default;

void TVideoCompress::setVideoMode(std::uint8_t mode) {
    if (const auto size = videoModeSize(mode)) {
        mode_ = mode;
        width_ = size->width;
        height_ = size->height;
    }
}

void TVideoCompress::setFrameRate(std::int32_t framesPerSecond) {
    // Kept at 1 or more because compress divides by it.
    frameRate_ = framesPerSecond < 1 ? 1 : framesPerSecond;
}

void TVideoCompress::start() {
    stop();
    frameNumber_ = 0;
    compressedAny_ = false;
    try {
        encoder_ = std::make_unique<VideoEncoder>(width_, height_, settings_);
    } catch (const std::exception&) {
        // running_ is still set without an encoder; compress then returns nothing until another
        // start succeeds.
        encoder_.reset();
    }
    running_ = true;
}

void TVideoCompress::stop() {
    running_ = false;
    encoder_.reset();
}

std::span<const std::uint8_t> TVideoCompress::compress(std::span<const std::uint8_t> rawFrame) {
    const Tick now = loop_.tick();
    // Integer division: at 100 a second, 10 ms apart.
    if (compressedAny_ &&
        ticksSince(now, lastTick_) < static_cast<std::uint32_t>(1000 / frameRate_))
        return {};
    // A negative data length becomes a huge size_t here and fails the comparison with the picture
    // size.
    const auto raw = readVideoFrameHeader(rawFrame);
    if (!raw || raw->width <= 0 || raw->height <= 0 ||
        rawPictureBytes(raw->width, raw->height) > kMaxRawPictureBytes ||
        static_cast<std::size_t>(raw->dataLength) != rawPictureBytes(raw->width, raw->height) ||
        rawFrame.size() < video_header::kBytes + static_cast<std::size_t>(raw->dataLength)) {
        return {};
    }
    if (!running_) return {};
    if (raw->width != width_ || raw->height != height_) {
        mode_ = static_cast<std::uint8_t>(raw->videoMode);
        width_ = raw->width;
        height_ = raw->height;
        // Frame numbers begin at 0 again with the new encoder.
        start();
    }
    if (encoder_ == nullptr) return {};

    std::size_t written = 0;
    bool keyFrame = false;
    const auto pixels =
        rawFrame.subspan(video_header::kBytes, static_cast<std::size_t>(raw->dataLength));
    const std::span<std::uint8_t> data(output_.data() + video_header::kBytes, kCompressedCapacity);
    if (!encoder_->encode(pixels, now, data, written, keyFrame) || written == 0) return {};

    VideoFrameHeader header;
    // Counted only for frames that come out, because TVideoCache takes a gap as a loss.
    header.frameNumber = frameNumber_++;
    header.videoMode = mode_;
    header.width = width_;
    header.height = height_;
    header.bitsPerPixel = kVideoBitsPerPixel;
    header.timestamp = 0;
    header.flags = static_cast<std::uint8_t>(video_header::kCompressedFlag |
                                             (keyFrame ? video_header::kKeyFrameFlag : 0));
    header.dataLength = static_cast<std::int32_t>(written);
    header.fragmentLength = 0;
    writeVideoFrameHeader(output_, header);
    // Set only on success, so a refused or failed frame does not hold back the next.
    lastTick_ = now;
    compressedAny_ = true;
    return std::span(output_.data(), video_header::kBytes + written);
}

}  // namespace kiv
