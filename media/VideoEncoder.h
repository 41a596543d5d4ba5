#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "foundation/Tick.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kiv {

// Raised when an encoder cannot be made: no H.264 encoder in this system's libavcodec, or a
// size it refuses.
class VideoEncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VideoEncoderSettings {
    // 176 x 144 at 8 pictures a second is about 200,000 pixels a second; 96 kbit/s (some 0.5
    // bit a pixel, 1.5 KB a picture) keeps the clock digits and bar edges clean, sends an
    // ordinary picture in two fragments, and stays three times the audio stream.
    std::int32_t bitRate = 96'000;
    // The ceiling over one second, so that a key frame does not starve the pictures after it.
    std::int32_t maxBitRate = 128'000;
    std::int32_t frameRate = 8;
    // A receiver that lost something shows nothing until the next key frame.
    std::uint32_t keyIntervalMs = 2000;
};

// H.264 through libavcodec's libx264, one complete picture out for every picture in and
// nothing held back: no B-frames, no look-ahead, one thread. Pictures go in in the raw layout
// (24-bit blue-green-red, bottom row first) and are turned into the codec's layout here, in one
// buffer made with the encoder. The size is fixed: a new size needs a new encoder. Not thread
// safe; one caller at a time.
class VideoEncoder {
public:
    // Width and height even, 16 to 4096. Throws VideoEncoderError.
    VideoEncoder(std::int32_t width, std::int32_t height,
                 const VideoEncoderSettings& settings = {});
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const VideoEncoderSettings& settings() const { return settings_; }

    // Encodes one picture of exactly width x height x 3 bytes taken at `now` (the caller's
    // millisecond clock; it decides when the next key frame is due). On success `written` is
    // the compressed size (0: nothing produced) and `keyFrame` tells whether the picture can be
    // decoded on its own. False, with nothing written, for a picture of the wrong size, an
    // encoder failure or a result larger than `out`.
    bool encode(std::span<const std::uint8_t> pixels, Tick now, std::span<std::uint8_t> out,
                std::size_t& written, bool& keyFrame);

private:
    void release();

    std::int32_t width_;
    std::int32_t height_;
    VideoEncoderSettings settings_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;
    std::int64_t pts_ = 0;
    Tick lastTick_ = 0;
    Tick lastKeyTick_ = 0;
    bool hadPicture_ = false;
    bool hadKeyFrame_ = false;
};

}  // namespace kiv
