/*
 * Encodes generated test pictures and decodes them again, so that the encoder is judged by what a
 * receiver would see. pattern() draws a picture for a clock value, encodeOne() runs it through the
 * encoder, and H264TestDecoder turns the bytes back into pixels that psnr() compares with the
 * source. The time handed to the encoder is made up by the tests, so key-frame spacing is checked
 * without waiting. Encoder and decoder carry state from picture to picture and must see the
 * pictures in the same order.
 */
#include "media/VideoEncoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/TestPattern.h"
#include "media/VideoModes.h"
#include "tests/media/H264TestDecoder.h"

namespace kiv {
namespace {

using test::H264TestDecoder;
using test::pixelAt;
using test::psnr;

constexpr std::int32_t kWidth = 176;
constexpr std::int32_t kHeight = 144;

// The member id is fixed, so two pictures of one size differ only through the clock value.
std::vector<std::uint8_t> pattern(std::int32_t width, std::int32_t height, std::uint32_t clockMs) {
    std::vector<std::uint8_t> pixels(rawPictureBytes(width, height));
    TestPattern::render(pixels, width, height, clockMs, 12345);
    return pixels;
}

struct Encoded {
    std::vector<std::uint8_t> data;
    bool key = false;
};

// written starts at 99 so that an encoder that leaves it alone does not pass for one that wrote
// nothing. EXPECT_TRUE does not stop the test: a failure that sets written to 0 comes back as
// empty data.
Encoded encodeOne(VideoEncoder& encoder, std::span<const std::uint8_t> pixels, Tick now) {
    std::vector<std::uint8_t> out(kCompressedCapacity);
    std::size_t written = 99;
    bool key = false;
    EXPECT_TRUE(encoder.encode(pixels, now, out, written, key));
    out.resize(written);
    return {out, key};
}

TEST(VideoEncoder, KeepsOrientationAndColoursThroughTheCodec) {
    VideoEncoder encoder(kWidth, kHeight);
    H264TestDecoder decoder;
    const auto source = pattern(kWidth, kHeight, 61'500);
    const Encoded first = encodeOne(encoder, source, 1000);
    ASSERT_TRUE(first.key);
    const auto picture = decoder.decode(first.data);
    ASSERT_EQ(decoder.width(), kWidth);
    ASSERT_EQ(decoder.height(), kHeight);
    EXPECT_GT(psnr(source, picture), 30.0);

    // The middle of each bar, near the top, holds the bar's colour: a flip, a mirror or swapped
    // red and blue all fail here.
    for (int bar = 0; bar < 8; ++bar) {
        SCOPED_TRACE(bar);
        // A bar is 176 / 8 = 22 pixels wide and kWidth / 16 = 11 steps to its middle: bar 3 is
        // read at x = 66 + 11 = 77.
        const auto seen = pixelAt(picture, kWidth, kHeight, kWidth * bar / 8 + kWidth / 16, 4);
        EXPECT_NEAR(seen.r, TestPattern::kBars[bar][0], 24);
        EXPECT_NEAR(seen.g, TestPattern::kBars[bar][1], 24);
        EXPECT_NEAR(seen.b, TestPattern::kBars[bar][2], 24);
    }
    const auto bottomRight = pixelAt(picture, kWidth, kHeight, kWidth - 2, kHeight - 40);
    EXPECT_LT(bottomRight.r, 80);
}

TEST(VideoEncoder, GivesEveryPictureAtOnceAndTheDecoderShowsItAtOnce) {
    VideoEncoder encoder(kWidth, kHeight);
    H264TestDecoder decoder;
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const Tick now = 5000 + static_cast<Tick>(i) * 125;
        const auto source = pattern(kWidth, kHeight, now);
        const Encoded encoded = encodeOne(encoder, source, now);
        ASSERT_FALSE(encoded.data.empty());
        // Picture 16 comes 16 * 125 = 2000 ms after the first, just when the next key frame falls
        // due.
        EXPECT_EQ(encoded.key, i == 0 || i == 16);
        // Nothing held back: the picture that comes out is the one that went in.
        const auto picture = decoder.decode(encoded.data);
        ASSERT_FALSE(picture.empty());
        EXPECT_GT(psnr(source, picture), 30.0);
        if (i > 0) {
            // Neighbouring pictures look alike, so a good PSNR alone would not reveal a delay of
            // one picture. The result must also match its own source better than the one before.
            const auto previous = pattern(kWidth, kHeight, now - 125);
            EXPECT_GT(psnr(source, picture), psnr(previous, picture));
        }
    }
}

TEST(VideoEncoder, KeyFramesComeAtLeastEveryTwoSecondsWhateverThePictureRate) {
    struct Case {
        std::uint32_t spacingMs;
    };
    // At 300 ms the first picture at or past 2000 ms is the seventh after a key frame, at 2100; at
    // 700 ms it is the third, also at 2100. Counting 16 pictures instead would pass at 125 ms and
    // fail at the slower rates.
    for (const Case c : {Case{125}, Case{250}, Case{300}, Case{700}}) {
        SCOPED_TRACE(c.spacingMs);
        VideoEncoder encoder(kWidth, kHeight);
        std::vector<Tick> keys;
        int pictures = 0;
        for (Tick now = 100; now < 100 + 9000; now += c.spacingMs) {
            const Encoded encoded = encodeOne(encoder, pattern(kWidth, kHeight, now), now);
            ASSERT_FALSE(encoded.data.empty());
            if (encoded.key) {
                keys.push_back(now);
                // A receiver that joins here, or lost something before, starts from it alone.
                H264TestDecoder fresh;
                EXPECT_FALSE(fresh.decode(encoded.data).empty()) << now;
            }
            ++pictures;
        }
        ASSERT_GE(keys.size(), 4u);
        EXPECT_EQ(keys.front(), 100u);
        EXPECT_LT(keys.size(), static_cast<std::size_t>(pictures));
        // 16 * spacingMs is at least 2000 for these cases, so the lower bound is 2000 throughout;
        // at 300 ms a gap must lie within 2000..2299.
        for (std::size_t i = 1; i < keys.size(); ++i) {
            // Due after 2 s: the first picture at or past it.
            EXPECT_GE(keys[i] - keys[i - 1], std::min<std::uint32_t>(2000, 16 * c.spacingMs));
            EXPECT_LT(keys[i] - keys[i - 1], 2000 + c.spacingMs);
        }
    }
}

TEST(VideoEncoder, EncodesEveryModeAtItsOwnSize) {
    for (std::int32_t mode = kVm160; mode <= kVm640; ++mode) {
        SCOPED_TRACE(mode);
        // The loop relies on the mode constants being contiguous: each value from kVm160 to kVm640
        // needs a size, or there is nothing to dereference.
        const VideoSize size = *videoModeSize(mode);
        VideoEncoder encoder(size.width, size.height);
        H264TestDecoder decoder;
        const auto source = pattern(size.width, size.height, 777);
        const Encoded encoded = encodeOne(encoder, source, 0);
        ASSERT_TRUE(encoded.key);
        const auto picture = decoder.decode(encoded.data);
        EXPECT_EQ(decoder.width(), size.width);
        EXPECT_EQ(decoder.height(), size.height);
        EXPECT_GT(psnr(source, picture), 30.0);
    }
}

TEST(VideoEncoder, RefusesPicturesOfAnotherSizeAndKeepsWorking) {
    VideoEncoder encoder(kWidth, kHeight);
    const auto good = pattern(kWidth, kHeight, 0);
    std::vector<std::uint8_t> out(kCompressedCapacity);
    // encode() gets no width or height, so the byte count is what gives a wrong picture away:
    // nothing, one byte less, one byte more, and a whole picture of another size.
    for (const std::size_t bytes :
         {std::size_t{0}, good.size() - 1, good.size() + 1, rawPictureBytes(160, 120)}) {
        SCOPED_TRACE(bytes);
        std::vector<std::uint8_t> wrong(bytes, 0x80);
        // Both outputs start with wrong values, so a refusal has to reset them and not merely
        // leave them alone.
        std::size_t written = 7;
        bool key = true;
        EXPECT_FALSE(encoder.encode(wrong, 0, out, written, key));
        EXPECT_EQ(written, 0u);
        EXPECT_FALSE(key);
    }
    const Encoded encoded = encodeOne(encoder, good, 0);
    EXPECT_TRUE(encoded.key);
    EXPECT_FALSE(encoded.data.empty());
}

TEST(VideoEncoder, FailsAPictureThatDoesNotFitTheOutput) {
    VideoEncoder encoder(kWidth, kHeight);
    const auto source = pattern(kWidth, kHeight, 0);
    std::vector<std::uint8_t> tiny(16);
    std::size_t written = 0;
    bool key = false;
    EXPECT_FALSE(encoder.encode(source, 0, tiny, written, key));
    EXPECT_EQ(written, 0u);
    // The next picture, with room, still comes out and still decodes on its own.
    const Encoded next = encodeOne(encoder, source, 125);
    // After 125 ms no key frame is due by time. This one is needed because the failed picture
    // never reached a receiver, and a dependent picture would have nothing to build on.
    EXPECT_TRUE(next.key);
    H264TestDecoder decoder;
    EXPECT_GT(psnr(source, decoder.decode(next.data)), 30.0);
}

TEST(VideoEncoder, RefusesSizesItCannotEncode) {
    struct Case {
        std::int32_t width, height;
    };
    // Apart from 8x8, each case spoils one side and keeps the other usable, so a check missing for
    // just the width or just the height shows up.
    for (const Case c : {Case{0, 144}, Case{176, 0}, Case{-176, 144}, Case{175, 144},
                         Case{176, 143}, Case{8, 8}, Case{8192, 144}, Case{176, 1 << 20}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_THROW(VideoEncoder(c.width, c.height), VideoEncoderError);
    }
}

}  // namespace
}  // namespace kiv
