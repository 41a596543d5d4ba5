#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kiv {

// H.264 decoding behind the small call contract the video path was built on: created for a
// picture size, one call per complete compressed frame, the picture out as 24-bit BGR rows
// bottom row first (width × height × 3 bytes, no row padding). libavcodec's decoder runs
// single-threaded with low delay, so each frame comes out of the call that fed it;
// libswscale converts at this edge only.
class VideoDecoder {
public:
    enum class Result { Ok, Failed, TooSmall };

    // Nothing when the size is not positive or the codec cannot be opened. The decoder
    // refuses streams whose pictures are not of this size.
    static std::unique_ptr<VideoDecoder> create(int width, int height);

    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Decodes one compressed frame into `out`; `written` is the picture's byte count on
    // success and 0 otherwise. Garbage, a truncated frame, a frame that needs a reference the
    // decoder has not seen, or a picture of another size fail; the decoder stays usable.
    Result decode(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                  std::size_t& written);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t pictureBytes() const {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
    }

private:
    struct Codec;
    VideoDecoder(int width, int height, std::unique_ptr<Codec> codec);

    int width_;
    int height_;
    std::unique_ptr<Codec> codec_;
};

}  // namespace kiv
