/*
 * Cuts compressed frames into fragments of at most 1000 data bytes, each behind a copy of the
 * frame's header with its own slice length filled in. The caller asks for fragments by index,
 * starting at 0, and goes on while the fragment says more follow; an index past the last slice
 * gives nothing. The tests glue the slices together again and compare them with the frame's data.
 */
#include "media/TVideoSplitPackage.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/MediaMessages.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes compressedFrame(std::size_t dataBytes) {
    Bytes frame(video_header::kBytes + dataBytes);
    VideoFrameHeader header;
    header.frameNumber = 41;
    header.videoMode = 1;
    header.width = 176;
    header.height = 144;
    header.flags = 130;
    header.dataLength = static_cast<std::int32_t>(dataBytes);
    writeVideoFrameHeader(frame, header);
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so a slice taken at a
    // wrong offset shows up. Byte 0 is 0, byte 256 is 1, and byte 1000, the start of the second
    // slice, is 7003 mod 256 = 91.
    for (std::size_t i = 0; i < dataBytes; ++i) {
        frame[video_header::kBytes + i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return frame;
}

TEST(TVideoSplitPackage, CutsTheDataIntoThousandByteSlicesEachWithTheHeader) {
    struct Case {
        std::size_t dataBytes;
        std::vector<std::size_t> slices;
    };
    // 2000 ends exactly on a slice boundary and must not add an empty third slice, while 2001 adds
    // one of a single byte. A frame without data has no fragments, not even a bare header.
    const std::vector<Case> cases{
        {2500, {1000, 1000, 500}},
        {2000, {1000, 1000}},
        {2001, {1000, 1000, 1}},
        {1000, {1000}},
        {999, {999}},
        {1, {1}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        const Bytes frame = compressedFrame(c.dataBytes);
        const VideoFrameHeader original = *readVideoFrameHeader(frame);
        TVideoSplitPackage split;
        Bytes glued;
        std::vector<std::size_t> slices;
        for (std::size_t k = 0; k < c.slices.size(); ++k) {
            SCOPED_TRACE(k);
            const auto fragment = split.cut(frame, k);
            ASSERT_TRUE(fragment.has_value());
            // With 2000 bytes, fragment 0 announces more and fragment 1 does not; the flag must
            // already be right on the last slice, without an extra call.
            EXPECT_EQ(fragment->more, k + 1 < c.slices.size());
            const auto read = readVideoFragment(fragment->bytes);
            ASSERT_TRUE(read.has_value());
            slices.push_back(read->data.size());
            // Every fragment carries the frame's header, its whole data length included, with
            // only its own slice length changed.
            VideoFrameHeader expected = original;
            expected.fragmentLength = static_cast<std::int32_t>(read->data.size());
            Bytes expectedHeader(video_header::kBytes);
            writeVideoFrameHeader(expectedHeader, expected);
            EXPECT_TRUE(
                std::equal(expectedHeader.begin(), expectedHeader.end(), fragment->bytes.begin()));
            glued.insert(glued.end(), read->data.begin(), read->data.end());
        }
        EXPECT_EQ(slices, c.slices);
        EXPECT_FALSE(split.cut(frame, c.slices.size()).has_value());
        EXPECT_TRUE(std::equal(glued.begin(), glued.end(), frame.begin() + 37, frame.end()));
        EXPECT_EQ(glued.size(), c.dataBytes);
    }
}

TEST(TVideoSplitPackage, CutsNothingFromLessThanAHeaderOrFarPastTheEnd) {
    TVideoSplitPackage split;
    const Bytes frame = compressedFrame(1500);
    EXPECT_FALSE(split.cut(std::span(frame).first(36), 0).has_value());
    EXPECT_FALSE(split.cut({}, 0).has_value());
    // 1500 bytes make slices 0 and 1, so index 2 is the first one past the end.
    EXPECT_FALSE(split.cut(frame, 2).has_value());
    // Times 1000, this index no longer fits in 64 bits, and the answer must still be no fragment.
    EXPECT_FALSE(split.cut(frame, std::size_t{1} << 60).has_value());
    // The largest compressed frame still cuts to its last slice.
    const Bytes largest = compressedFrame(921'701);
    // 921 slices of 1000 bytes come before this one and cover 921,000, which leaves 701 for it.
    const auto last = split.cut(largest, 921);
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->more);
    EXPECT_EQ(last->bytes.size(), 37u + 701u);
}

}  // namespace
}  // namespace kiv
