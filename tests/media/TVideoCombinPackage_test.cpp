/*
 * Tests the combiner that gathers the fragments of one video frame at a time and returns the whole
 * frame once the data gathered matches the length in the header. fragmentsOf cuts made-up data
 * into fragments, and the tests add them in order after leaving some out, altering them or making
 * them too large. A fragment with another frame number abandons the unfinished frame and starts
 * the new one. A malformed fragment changes nothing.
 */
#include "media/TVideoCombinPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "protocol/MediaMessages.h"

namespace kiv {
namespace {

// The values step by 7 modulo 256 and so repeat every 256 bytes. A 1000-byte slice is no multiple
// of that, so a slice copied to the wrong place shows up in the comparison.
std::vector<std::uint8_t> frameData(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

// The fragments a sender cuts a frame of these data bytes into: 1000 data bytes each.
std::vector<MediaRecord> fragmentsOf(std::int32_t frameNumber,
                                     const std::vector<std::uint8_t>& data,
                                     std::size_t slice = 1000) {
    VideoFrameHeader header;
    header.frameNumber = frameNumber;
    header.videoMode = 1;
    header.width = 176;
    header.height = 144;
    header.flags = video_header::kCompressedFlag;
    header.dataLength = static_cast<std::int32_t>(data.size());
    std::vector<MediaRecord> out;
    for (std::size_t at = 0; at < data.size(); at += slice) {
        // Frame 4 gets 1400, 1401 and 1402 for its first three slices, so the tests can tell which
        // fragment a header came from.
        header.timestamp = static_cast<std::uint32_t>(1000 + frameNumber * 100 + at / slice);
        // The last slice may be short: 2500 bytes give 1000, 1000 and 500.
        const auto end = std::min(at + slice, data.size());
        out.push_back(buildVideoFragment(header, std::span(data).subspan(at, end - at)));
    }
    return out;
}

TEST(TVideoCombinPackage, FragmentsInOrderGiveBackTheWholeFrameBehindTheFirstHeader) {
    // A single short slice, an exact multiple, a short tail, and the largest frame that fits:
    // 99,963 bytes and the 37-byte header make 100,000.
    for (const std::size_t n : {std::size_t{1}, std::size_t{999}, std::size_t{2000},
                                std::size_t{2500}, std::size_t{99963}}) {
        TVideoCombinPackage combiner;
        const auto data = frameData(n, static_cast<std::uint8_t>(n));
        const auto fragments = fragmentsOf(4, data);
        for (std::size_t i = 0; i + 1 < fragments.size(); ++i)
            EXPECT_FALSE(combiner.add(fragments[i])) << n << " fragment " << i;
        const auto frame = combiner.add(fragments.back());
        ASSERT_TRUE(frame) << n;
        ASSERT_EQ(frame->size(), n + video_header::kBytes);
        const auto header = readVideoFrameHeader(*frame);
        EXPECT_EQ(header->frameNumber, 4);
        EXPECT_EQ(header->dataLength, static_cast<std::int32_t>(n));
        // The frame keeps the first fragment's header, not that of the one that completed it.
        EXPECT_EQ(header->timestamp, readVideoFrameHeader(fragments.front())->timestamp);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), frame->begin() + video_header::kBytes));
    }
}

TEST(TVideoCombinPackage, AFrameMissingAFragmentNeverCompletesAndTheNextFrameDoes) {
    TVideoCombinPackage combiner;
    const auto first = fragmentsOf(7, frameData(2500, 1));
    const auto second = fragmentsOf(8, frameData(1500, 2));
    // The combiner is reused in each round, so frame 7 also has to start from nothing after frame
    // 8 was released. Without one slice it reaches 1500 or 2000 of its 2500 bytes.
    for (std::size_t lost = 0; lost < first.size(); ++lost) {
        for (std::size_t i = 0; i < first.size(); ++i)
            if (i != lost) {
                EXPECT_FALSE(combiner.add(first[i])) << lost;
            }
        EXPECT_FALSE(combiner.add(second[0]));
        const auto frame = combiner.add(second[1]);
        ASSERT_TRUE(frame) << lost;
        EXPECT_EQ(readVideoFrameHeader(*frame)->frameNumber, 8);
    }
}

TEST(TVideoCombinPackage, AFrameThatWouldOutgrowTheBufferIsNeverReleased) {
    TVideoCombinPackage combiner;
    // 99,964 data bytes: the last slice would pass 99,963, so nothing comes out.
    for (const auto& f : fragmentsOf(1, frameData(99964, 3))) EXPECT_FALSE(combiner.add(f));
    EXPECT_LE(combiner.gathered(), 99963);
    // A frame claiming 99,963 bytes whose slices overshoot: once refused, a later slice that
    // would make the count match does not release a frame with a hole in it.
    const auto fitting = fragmentsOf(2, frameData(99963, 4));
    for (std::size_t i = 0; i + 1 < fitting.size(); ++i) EXPECT_FALSE(combiner.add(fitting[i]));
    VideoFrameHeader header = *readVideoFrameHeader(fitting.back());
    const auto thousand = frameData(1000, 5);
    // 99,000 bytes are in, and 1000 more would pass 99,963, so the slice is refused. The real last
    // slice has 963 bytes and would fit exactly, but the frame is already given up.
    EXPECT_FALSE(combiner.add(buildVideoFragment(header, thousand)));
    EXPECT_FALSE(combiner.add(fitting.back()));
    // A single fragment larger than the buffer is not copied at all.
    header.frameNumber = 3;
    header.dataLength = 100000;
    EXPECT_FALSE(combiner.add(buildVideoFragment(header, frameData(100000, 6))));
    // The new frame number reset the count, and nothing was copied after it.
    EXPECT_EQ(combiner.gathered(), 0);
    // And the next good frame goes through.
    EXPECT_TRUE(combiner.add(fragmentsOf(4, frameData(10, 7))[0]));
}

TEST(TVideoCombinPackage, AFrameWhoseFragmentsDisagreeOnItsLengthComesOutWithTheLengthItHas) {
    TVideoCombinPackage combiner;
    auto fragments = fragmentsOf(6, frameData(3000, 8));
    VideoFrameHeader header = *readVideoFrameHeader(fragments[1]);
    // The first fragment claims 3000 bytes, the second 2000. With both in, 2000 are gathered,
    // which matches the newer claim, so the frame is released and its header is set to 2000. The
    // third fragment is not needed.
    header.dataLength = 2000;
    writeVideoFrameHeader(fragments[1], header);
    EXPECT_FALSE(combiner.add(fragments[0]));
    const auto frame = combiner.add(fragments[1]);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 2037U);
    EXPECT_EQ(readVideoFrameHeader(*frame)->dataLength, 2000);
}

TEST(TVideoCombinPackage, MalformedFragmentsAreIgnoredAndLeaveTheFrameAsItWas) {
    TVideoCombinPackage combiner;
    const auto fragments = fragmentsOf(5, frameData(2000, 6));
    ASSERT_FALSE(combiner.add(fragments[0]));
    auto shortOne = fragments[1];
    // One byte less than a header. The next two have a whole header but one data byte too many or
    // too few for the length it gives.
    shortOne.resize(36);
    auto longer = fragments[1];
    longer.push_back(0);
    auto shorter = fragments[1];
    shorter.pop_back();
    for (const auto& bad : {shortOne, longer, shorter, MediaRecord{}}) {
        EXPECT_FALSE(combiner.add(bad));
        EXPECT_EQ(combiner.gathered(), 1000);
        EXPECT_EQ(combiner.currentFrame(), 5);
    }
    // The good copy of the same fragment still completes frame 5, so the bad ones neither added
    // bytes nor spoiled it.
    EXPECT_TRUE(combiner.add(fragments[1]));
}

}  // namespace
}  // namespace kiv
