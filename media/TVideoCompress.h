#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/EventLoop.h"
#include "media/VideoEncoder.h"
#include "media/VideoModes.h"

namespace kiv {

// Turns raw frames into compressed frames (frame header, then one H.264 picture) in one output
// buffer made with it, dropping frames beyond its rate before encoding. A raw frame of another
// size restarts the encoder at that size and the frame numbers at 0. Start, stop and the mode
// on the loop's thread while no frame is being compressed; compress on the capture thread.
class TVideoCompress {
public:
    explicit TVideoCompress(EventLoop& loop, const VideoEncoderSettings& settings = {});
    ~TVideoCompress();
    TVideoCompress(const TVideoCompress&) = delete;
    TVideoCompress& operator=(const TVideoCompress&) = delete;

    // Width, height and picture size follow the mode table; a number outside it is ignored.
    void setVideoMode(std::uint8_t mode);
    std::uint8_t videoMode() const { return mode_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // Frames a second at most; below 1 counts as 1.
    void setFrameRate(std::int32_t framesPerSecond);

    // A failure to make the encoder is swallowed: then nothing comes out.
    void start();
    void stop();
    bool running() const { return running_; }
    // The number the next compressed frame carries.
    std::int32_t frameNumber() const { return frameNumber_; }

    // The compressed frame, valid until the next call; empty when the frame is dropped (rate,
    // a malformed raw frame, not running, an encoder failure or nothing produced).
    std::span<const std::uint8_t> compress(std::span<const std::uint8_t> rawFrame);

private:
    EventLoop& loop_;
    const VideoEncoderSettings settings_;
    std::uint8_t mode_ = kVm320;
    std::int32_t width_ = 320;
    std::int32_t height_ = 240;
    std::atomic<std::int32_t> frameRate_{8};
    std::unique_ptr<VideoEncoder> encoder_;
    bool running_ = false;
    std::int32_t frameNumber_ = 0;
    Tick lastTick_ = 0;
    bool compressedAny_ = false;
    std::vector<std::uint8_t> output_;  // header + the largest compressed picture
};

}  // namespace kiv
