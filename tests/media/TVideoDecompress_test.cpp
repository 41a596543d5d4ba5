/*
 * Decodes compressed frames from a pattern stream and compares the pictures with the pixels that
 * went in. The decompressor must be started, and a stream has to open with a key frame, because
 * later frames build on the ones before them. A refused frame gives an empty result and must leave
 * the object able to decode the next key frame. The last test goes one level down, to the decoder
 * itself, for its limits on picture size and output space.
 */
#include "media/TVideoDecompress.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "media/VideoDecoder.h"
#include "tests/media/H264TestDecoder.h"
#include "tests/media/VideoStream.h"

namespace kiv {
namespace {

using test::CompressedFrame;
using test::PatternStream;
using test::pixelAt;
using test::psnr;

// In decibels. The coding is lossy, so a decoded picture is never expected to equal its source
// exactly.
constexpr double kMinPsnr = 30.0;

// Copies what follows the header. The picture must hold at least a full header, or the range would
// start past its end.
std::vector<std::uint8_t> pixelsOf(std::span<const std::uint8_t> picture) {
    return {picture.begin() + video_header::kBytes, picture.end()};
}

TEST(TVideoDecompress, PicturesComeOutBottomRowFirstInBlueGreenRedAsTheyWentIn) {
    for (const std::int32_t mode : {1, 3}) {
        SCOPED_TRACE(mode);
        PatternStream stream(mode);
        TVideoDecompress decoder;
        decoder.start();
        // One decoder takes the whole run in order: frames between key frames hold changes against
        // earlier pictures and cannot be decoded out of sequence.
        for (int i = 0; i < 20; ++i) {
            const CompressedFrame frame = stream.next(static_cast<Tick>(1000 + 125 * i));
            const auto picture = decoder.decode(frame.bytes);
            ASSERT_TRUE(picture) << i;
            const auto in = *readVideoFrameHeader(frame.bytes);
            const auto out = *readVideoFrameHeader(*picture);
            EXPECT_EQ(out.frameNumber, in.frameNumber);
            EXPECT_EQ(out.flags, in.flags);
            EXPECT_EQ(out.width, stream.size().width);
            // Number and flags pass through unchanged, but the length is rewritten from the
            // compressed size to that of the raw picture, 176 * 144 * 3 = 76,032 bytes for mode 1.
            EXPECT_EQ(out.dataLength,
                      static_cast<std::int32_t>(rawPictureBytes(out.width, out.height)));
            ASSERT_EQ(picture->size(),
                      video_header::kBytes + static_cast<std::size_t>(out.dataLength));
            const auto pixels = pixelsOf(*picture);
            EXPECT_GT(psnr(frame.source, pixels), kMinPsnr) << i;
            // The white bar is the top-left corner, the black one the top-right.
            const auto topLeft = pixelAt(pixels, out.width, out.height, 2, 2);
            const auto topRight = pixelAt(pixels, out.width, out.height, out.width - 3, 2);
            // The three channels are summed, so the limits are an average of 220 for white and 40
            // for black. The slack leaves room for coding loss.
            EXPECT_GT(topLeft.r + topLeft.g + topLeft.b, 3 * 220);
            EXPECT_LT(topRight.r + topRight.g + topRight.b, 3 * 40);
        }
        EXPECT_EQ(decoder.width(), stream.size().width);
    }
}

TEST(TVideoDecompress, BadFramesFailAndTheNextKeyFrameDecodes) {
    PatternStream stream(1);
    // The first frame of a stream is a key frame and the second builds on it. The test needs both
    // kinds, so it checks this before relying on it.
    const CompressedFrame key = stream.next(1000);
    const CompressedFrame delta = stream.next(1125);
    ASSERT_TRUE(key.key);
    ASSERT_FALSE(delta.key);
    // Builds a bad frame from the good key frame. The header is written back after the change has
    // run, so header edits must go through the struct; edits to the first 37 bytes would be
    // overwritten, and the bytes must not shrink below that.
    auto changed =
        [&](const std::function<void(VideoFrameHeader&, std::vector<std::uint8_t>&)>& change) {
            auto bytes = key.bytes;
            VideoFrameHeader header = *readVideoFrameHeader(bytes);
            change(header, bytes);
            writeVideoFrameHeader(bytes, header);
            return bytes;
        };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"shorter than a header",
         std::vector<std::uint8_t>(key.bytes.begin(), key.bytes.begin() + 36)},
        {"no data", changed([](VideoFrameHeader& h, auto& b) {
             // Length and buffer agree here, so it is the lack of data that must be refused.
             h.dataLength = 0;
             b.resize(37);
         })},
        {"data length too long", changed([](VideoFrameHeader& h, auto&) { h.dataLength += 1; })},
        {"data length too short", changed([](VideoFrameHeader& h, auto&) { h.dataLength -= 1; })},
        {"negative width", changed([](VideoFrameHeader& h, auto&) { h.width = -176; })},
        {"zero height", changed([](VideoFrameHeader& h, auto&) { h.height = 0; })},
        {"not the mode's size", changed([](VideoFrameHeader& h, auto&) {
             // The mode field still says 1, which stands for 176x144, so a valid size is refused
             // because it belongs to another mode.
             h.width = 320;
             h.height = 240;
         })},
        {"huge", changed([](VideoFrameHeader& h, auto&) {
             // 2^20 * 2^20 * 3 wraps to 0 in 32 bits, so a size check done in that width would see
             // an empty picture.
             h.width = 1 << 20;
             h.height = 1 << 20;
         })},
        {"no such mode", changed([](VideoFrameHeader& h, auto&) { h.videoMode = 9; })},
        {"garbage", changed([](VideoFrameHeader&, auto& b) {
             // The header stays correct and its length still matches, so the refusal has to come
             // from decoding the data.
             for (std::size_t i = 37; i < b.size(); ++i)
                 b[i] = static_cast<std::uint8_t>(i * 131 + 7);
         })},
        {"truncated", changed([](VideoFrameHeader& h, auto& b) {
             // Keeps the header and about a third of the data, then corrects the length, so the
             // header check passes and the cut shows up in the stream.
             b.resize(37 + b.size() / 3);
             h.dataLength = static_cast<std::int32_t>(b.size() - 37);
         })},
        {"a delta frame first", delta.bytes},
        {"the stream's picture is larger than the header says",
         [] {
             // The header is rewritten to agree with mode 1, but the stream inside still holds the
             // larger picture. Only decoding reveals it, and an output sized from the header would
             // be too small.
             PatternStream big(3);
             auto bytes = big.next(1000).bytes;
             VideoFrameHeader header = *readVideoFrameHeader(bytes);
             header.videoMode = 1;
             header.width = 176;
             header.height = 144;
             writeVideoFrameHeader(bytes, header);
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        // Each case gets its own decoder, so no earlier picture can help a bad frame along. The
        // same decoder then takes the good key frame, which proves that the failure left nothing
        // behind.
        TVideoDecompress decoder;
        decoder.start();
        EXPECT_FALSE(decoder.decode(c.bytes)) << c.what;
        const auto after = decoder.decode(key.bytes);
        ASSERT_TRUE(after) << c.what;
        EXPECT_GT(psnr(key.source, pixelsOf(*after)), kMinPsnr) << c.what;
    }
}

TEST(TVideoDecompress, AStoppedDecoderDecodesNothing) {
    PatternStream stream(1);
    const auto key = stream.next(1000);
    // The same key frame is offered before start, while running and after stop, so the running
    // state alone decides the result.
    TVideoDecompress decoder;
    EXPECT_FALSE(decoder.decode(key.bytes));
    decoder.start();
    EXPECT_TRUE(decoder.decode(key.bytes));
    decoder.stop();
    EXPECT_FALSE(decoder.decode(key.bytes));
}

TEST(VideoDecoder, RefusesSizesItCannotHoldAndOutputsThatAreTooSmall) {
    EXPECT_EQ(VideoDecoder::create(0, 144), nullptr);
    EXPECT_EQ(VideoDecoder::create(176, -1), nullptr);
    // 65,536 * 65,536 is 2^32, which becomes 0 in 32 bits; the size must be refused, not taken as
    // tiny.
    EXPECT_EQ(VideoDecoder::create(1 << 16, 1 << 16), nullptr);
    auto decoder = VideoDecoder::create(176, 144);
    ASSERT_NE(decoder, nullptr);
    PatternStream stream(1);
    const auto key = stream.next(1000);
    // One byte less than the 76,032 a 176x144 picture needs.
    std::vector<std::uint8_t> small(176 * 144 * 3 - 1);
    // Starts at a value other than zero, so the check below proves that decode reset it on
    // failure.
    std::size_t written = 1;
    EXPECT_EQ(decoder->decode(std::span(key.bytes).subspan(37), small, written),
              VideoDecoder::Result::TooSmall);
    EXPECT_EQ(written, 0U);
}

}  // namespace
}  // namespace kiv
