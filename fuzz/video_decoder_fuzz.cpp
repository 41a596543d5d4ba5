#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/TVideoDecompress.h"
#include "media/VideoModes.h"
#include "protocol/MediaMessages.h"

// Compressed frames of one stream through the receiver's decoder. The first byte picks the
// header's mode (5: one outside the table); then frames one after another, each behind a
// four-byte little-endian length. A picture that comes out is exactly the mode's size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::int32_t mode = data[0] % 6;
    const auto picture = kiv::videoModeSize(mode).value_or(kiv::VideoSize{100, 100});
    kiv::TVideoDecompress decoder;
    decoder.start();
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<std::uint8_t> frame;
    std::int32_t number = 0;
    while (rest.size() >= 4) {
        const std::size_t length = rest[0] | (static_cast<std::size_t>(rest[1]) << 8) |
                                   (static_cast<std::size_t>(rest[2]) << 16) |
                                   (static_cast<std::size_t>(rest[3]) << 24);
        rest = rest.subspan(4);
        const auto slice = rest.first(length < rest.size() ? length : rest.size());
        rest = rest.subspan(slice.size());
        kiv::VideoFrameHeader header;
        header.frameNumber = number++;
        header.videoMode = mode;
        header.width = picture.width;
        header.height = picture.height;
        header.flags = 2;
        header.dataLength = static_cast<std::int32_t>(slice.size());
        frame.assign(kiv::video_header::kBytes, 0);
        kiv::writeVideoFrameHeader(frame, header);
        frame.insert(frame.end(), slice.begin(), slice.end());
        if (const auto out = decoder.decode(frame)) {
            if (out->size() !=
                kiv::video_header::kBytes + kiv::rawPictureBytes(picture.width, picture.height))
                __builtin_trap();
        }
    }
    return 0;
}
