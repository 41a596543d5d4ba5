#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace kiv {

// A picture source of the capture form: a camera, the test pattern, a video file. It delivers
// pictures of the size it was opened with, in the raw layout (24-bit blue-green-red, bottom row
// first), on a thread of its own, as fast as it makes them; the capture form throttles.
class VideoSource {
public:
    // Called on the source's thread; the pixels are valid during the call only.
    using PictureHandler = std::function<void(std::span<const std::uint8_t> pixels)>;

    virtual ~VideoSource() = default;

    // Starts delivering width x height pictures; false (and nothing delivered) when the source
    // cannot give that size.
    virtual bool open(std::int32_t width, std::int32_t height, PictureHandler handler) = 0;
    // After it returns no handler call runs or follows. Also done by the destructor.
    virtual void close() = 0;
};

}  // namespace kiv
