#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "media/VideoModes.h"
#include "protocol/MediaMessages.h"

namespace kiv::test {

// A compressed frame as the publishing side hands it on (header + data), with the picture it
// was made from.
struct CompressedFrame {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> source;
    bool key = false;
};

// The test-pattern camera through the real encoder: frame numbers from 0, flags 2 or 130.
class PatternStream {
public:
    // `grain` moves each byte by up to that much, differently in every picture, as a real
    // camera's noise does, so that the encoder spends its bits.
    explicit PatternStream(std::int32_t mode, std::int32_t memberId = 12345, int grain = 0)
        : mode_(mode),
          size_(*videoModeSize(mode)),
          memberId_(memberId),
          grain_(grain),
          encoder_(size_.width, size_.height) {}

    CompressedFrame next(Tick now) {
        CompressedFrame frame;
        frame.source.resize(rawPictureBytes(size_.width, size_.height));
        TestPattern::render(frame.source, size_.width, size_.height, now, memberId_);
        if (grain_ > 0) {
            for (auto& byte : frame.source) {
                seed_ = seed_ * 1664525U + 1013904223U;
                const int moved = byte + static_cast<int>(seed_ >> 24) % (2 * grain_ + 1) - grain_;
                byte = static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
            }
        }
        std::vector<std::uint8_t> out(kCompressedCapacity);
        std::size_t written = 0;
        encoder_.encode(frame.source, now, out, written, frame.key);
        VideoFrameHeader header;
        header.frameNumber = number_++;
        header.videoMode = mode_;
        header.width = size_.width;
        header.height = size_.height;
        header.flags = static_cast<std::uint8_t>(video_header::kCompressedFlag |
                                                 (frame.key ? video_header::kKeyFrameFlag : 0));
        header.dataLength = static_cast<std::int32_t>(written);
        frame.bytes.resize(video_header::kBytes + written);
        writeVideoFrameHeader(frame.bytes, header);
        std::copy_n(out.begin(), written, frame.bytes.begin() + video_header::kBytes);
        return frame;
    }

    VideoSize size() const { return size_; }

private:
    std::int32_t mode_;
    VideoSize size_;
    std::int32_t memberId_;
    int grain_;
    std::uint32_t seed_ = 12345;
    VideoEncoder encoder_;
    std::int32_t number_ = 0;
};

// Cut as the sender cuts: 1000 data bytes a fragment, each stamped with the next clock value.
inline std::vector<MediaRecord> cutFragments(const CompressedFrame& frame, std::uint32_t& clock) {
    VideoFrameHeader header = *readVideoFrameHeader(frame.bytes);
    const auto data = std::span(frame.bytes).subspan(video_header::kBytes);
    std::vector<MediaRecord> out;
    for (std::size_t at = 0; at < data.size(); at += video_header::kMaxFragmentData) {
        header.timestamp = clock++;
        const auto n = std::min(video_header::kMaxFragmentData, data.size() - at);
        out.push_back(buildVideoFragment(header, data.subspan(at, n)));
    }
    return out;
}

}  // namespace kiv::test
