/*
 * Pushes raw frames through the compressor on a clock that moves when the test says so, and reads
 * the header of each compressed frame that comes back. The compressor yields data between start
 * and stop; an empty result means it was stopped, the frame came too soon for the frame rate, or
 * the input was malformed. The mode, the frame counter and the time of earlier frames live on
 * between calls, so the tests send several frames to one object and advance the loop between them.
 * Where the picture itself matters, the output is decoded again and compared with the source.
 */
#include "media/TVideoCompress.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/media/H264TestDecoder.h"
#include "tests/media/VideoFrames.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::rawFrame;

TEST(TVideoCompress, StartsAtTheMiddleModeAndFollowsTheModeTable) {
    ManualEventLoop loop;
    TVideoCompress compress(loop);
    EXPECT_EQ(compress.videoMode(), kVm320);
    EXPECT_EQ(compress.width(), 320);
    EXPECT_EQ(compress.height(), 240);
    compress.setVideoMode(kVm176);
    EXPECT_EQ(compress.width(), 176);
    EXPECT_EQ(compress.height(), 144);
    // 5 lies outside the mode table, so the call is ignored and the mode set just before stays.
    compress.setVideoMode(5);
    EXPECT_EQ(compress.videoMode(), kVm176);
}

TEST(TVideoCompress, NumbersFramesFromZeroAndMarksKeyFrames) {
    ManualEventLoop loop(20'000);
    TVideoCompress compress(loop);
    compress.setVideoMode(kVm176);
    compress.start();
    // Frames are 125 ms apart, so frame 16 falls at 16 * 125 = 2000 ms. Twenty frames show that
    // the next key frame comes then and that the ones after it are plain again.
    for (std::int32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto raw = rawFrame(kVm176, loop.tick());
        const auto out = compress.compress(raw);
        ASSERT_GT(out.size(), video_header::kBytes);
        const auto header = *readVideoFrameHeader(out);
        EXPECT_EQ(header.type, 9991);
        EXPECT_EQ(header.frameNumber, i);
        EXPECT_EQ(header.videoMode, kVm176);
        EXPECT_EQ(header.width, 176);
        EXPECT_EQ(header.height, 144);
        EXPECT_EQ(header.bitsPerPixel, 24);
        // The compressor leaves the stamp at zero; a time is written later, into the fragments, by
        // the sender.
        EXPECT_EQ(header.timestamp, 0u);
        // A key frame first and 2 s later, plain compressed frames between.
        EXPECT_EQ(header.flags, i == 0 || i == 16 ? 130 : 2);
        // The length counts the compressed bytes behind the 37-byte header, not the whole buffer.
        EXPECT_EQ(header.dataLength, static_cast<std::int32_t>(out.size() - 37));
        EXPECT_EQ(header.fragmentLength, 0);
        loop.advance(125);
    }
}

TEST(TVideoCompress, DropsFramesBeyondItsRate) {
    struct Case {
        std::int32_t rate;
        std::vector<std::uint32_t> offsets;  // ms after the first frame
        std::vector<bool> produced;
    };
    // The shortest gap is 1000 / rate ms. At rate 8 that is 125: a frame at 124 is one ms early
    // and dropped, 125 passes, 200 is only 75 ms after the last one taken, and 250 passes again.
    const std::vector<Case> cases{
        {8, {0, 124, 125, 200, 250}, {true, false, true, false, true}},
        // Integer division: 1000 / 100 = 10 ms, 1000 / 3 = 333 ms.
        {100, {0, 9, 10, 19, 20, 30}, {true, false, true, false, true, true}},
        {3, {0, 332, 333, 665, 666}, {true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ManualEventLoop loop(3000);
        TVideoCompress compress(loop);
        compress.setVideoMode(kVm176);
        compress.setFrameRate(c.rate);
        compress.start();
        std::uint32_t at = 0;
        std::int32_t expectedNumber = 0;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            // Offsets count from the first frame, so the clock moves by the difference to the
            // previous one.
            loop.advance(c.offsets[i] - at);
            at = c.offsets[i];
            const auto out = compress.compress(rawFrame(kVm176, at));
            EXPECT_EQ(!out.empty(), c.produced[i]) << "at " << at;
            if (!out.empty()) {
                // A dropped frame uses up no number, so the receiver sees no gap: the expected
                // number rises only when something was produced.
                EXPECT_EQ(readVideoFrameHeader(out)->frameNumber, expectedNumber++);
            }
        }
    }
}

TEST(TVideoCompress, RestartsTheEncoderWhenTheFrameSizeChanges) {
    ManualEventLoop loop;
    TVideoCompress compress(loop);
    compress.setVideoMode(kVm176);
    compress.start();
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(compress.compress(rawFrame(kVm176, loop.tick())).empty());
        loop.advance(125);
    }
    // The counter holds the number the next frame will get, so frames 0, 1 and 2 leave it at 3.
    ASSERT_EQ(compress.frameNumber(), 3);

    // Nobody calls setVideoMode here. The size in the raw frame's own header makes the compressor
    // switch its mode, restart numbering at 0 and begin with a key frame.
    const auto big = rawFrame(kVm352, loop.tick());
    const auto out = compress.compress(big);
    ASSERT_FALSE(out.empty());
    const auto header = *readVideoFrameHeader(out);
    EXPECT_EQ(header.frameNumber, 0);
    EXPECT_EQ(header.flags, 130);
    EXPECT_EQ(header.videoMode, kVm352);
    EXPECT_EQ(header.width, 352);
    EXPECT_EQ(header.height, 288);
    EXPECT_EQ(compress.videoMode(), kVm352);
    EXPECT_EQ(compress.width(), 352);
    // The new stream stands on its own: a fresh decoder shows the bigger picture.
    test::H264TestDecoder decoder;
    const auto picture = decoder.decode(out.subspan(37));
    EXPECT_EQ(decoder.width(), 352);
    EXPECT_EQ(decoder.height(), 288);
    // The coding loses detail, so the pictures are compared by signal-to-noise ratio in decibels
    // and not byte by byte.
    EXPECT_GT(test::psnr(std::span(big).subspan(37), picture), 30.0);
    loop.advance(125);
    // The restart happens once: a second frame of the same new size carries on with number 1.
    EXPECT_EQ(readVideoFrameHeader(compress.compress(rawFrame(kVm352, loop.tick())))->frameNumber,
              1);
}

TEST(TVideoCompress, ProducesNothingWhenStoppedOrForAMalformedRawFrame) {
    ManualEventLoop loop;
    TVideoCompress compress(loop);
    compress.setVideoMode(kVm176);
    EXPECT_TRUE(compress.compress(rawFrame(kVm176, 0)).empty());

    compress.start();
    const auto good = rawFrame(kVm176, 0);
    // Alters the header of a copy and leaves its pixel bytes alone, so the header no longer fits
    // the data behind it.
    auto withHeader = [&](auto change) {
        Bytes frame = good;
        auto header = *readVideoFrameHeader(frame);
        change(header);
        writeVideoFrameHeader(frame, header);
        return frame;
    };
    // The first two are cut short, by one header byte and by one pixel byte. In the last one
    // 100,000 * 100,000 * 3 is 30,000,000,000 bytes, which does not fit in 32 bits, so a size
    // computed in that width would be wrong.
    const std::vector<Bytes> bad{
        Bytes(good.begin(), good.begin() + 36),
        Bytes(good.begin(), good.end() - 1),
        withHeader([](VideoFrameHeader& h) { h.dataLength -= 3; }),
        withHeader([](VideoFrameHeader& h) { h.dataLength = -1; }),
        withHeader([](VideoFrameHeader& h) { h.width = 0; }),
        withHeader([](VideoFrameHeader& h) { h.height = -144; }),
        withHeader([](VideoFrameHeader& h) {
            h.width = 100'000;
            h.height = 100'000;
        }),
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(compress.compress(bad[i]).empty());
    }
    // A rejected frame must leave no trace. The clock has not moved since start, so had one of
    // them counted against the frame rate, the good frame would now be dropped; had one taken a
    // number, it would not be 0.
    EXPECT_EQ(compress.width(), 176);
    const auto out = compress.compress(good);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(readVideoFrameHeader(out)->frameNumber, 0);

    compress.stop();
    // A whole second passes first, so that the empty result comes from stop and not from the frame
    // rate.
    loop.advance(1000);
    EXPECT_TRUE(compress.compress(good).empty());
}

}  // namespace
}  // namespace kiv
