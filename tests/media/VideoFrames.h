/*
 * Gives tests a complete raw frame in which the buffer size, the header fields and the picture all
 * follow from one video mode, so they cannot disagree.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "media/TestPattern.h"
#include "media/VideoModes.h"
#include "protocol/MediaMessages.h"

namespace kiv::test {

// A raw frame as the capture form builds it: the header, then a test-pattern picture.
inline std::vector<std::uint8_t> rawFrame(std::uint8_t mode, std::uint32_t clockMs) {
    // Precondition: the mode has a size, since the optional is dereferenced straight away.
    const VideoSize size = *videoModeSize(mode);
    std::vector<std::uint8_t> frame(video_header::kBytes +
                                    rawPictureBytes(size.width, size.height));
    VideoFrameHeader header;
    header.videoMode = mode;
    header.width = size.width;
    header.height = size.height;
    header.timestamp = clockMs;
    // Counts the picture bytes only, without the header in front.
    header.dataLength = static_cast<std::int32_t>(frame.size() - video_header::kBytes);
    writeVideoFrameHeader(frame, header);
    TestPattern::render(std::span(frame).subspan(video_header::kBytes), size.width, size.height,
                        clockMs, 99);
    return frame;
}

}  // namespace kiv::test
