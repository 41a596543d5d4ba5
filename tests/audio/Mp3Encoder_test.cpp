#include "audio/Mp3Encoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv {
namespace {

TEST(Mp3Encoder, CaptureFallbackEncodesMpegFramesNearItsBitRate) {
    const auto chain = TAudioConfig::forCapture().apply();
    ASSERT_EQ(chain.codec, AudioCodecKind::Mp3);
    std::optional<Mp3Encoder> encoder;
    try {
        encoder.emplace(chain.compressed);
    } catch (const Mp3EncoderMissing& e) {
        // A system without the encoder must say so, never encode silence.
        EXPECT_NE(std::string(e.what()).find("no MP3 encoder"), std::string::npos) << e.what();
        GTEST_SKIP() << e.what();
    }
    // Two seconds of a 440 Hz tone in 100 ms chunks.
    std::vector<std::uint8_t> mp3;
    std::vector<std::int16_t> chunk(2205);
    for (int c = 0; c < 20; ++c) {
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const double t = double(c * 2205 + static_cast<int>(i)) / 22050;
            chunk[i] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 440 * t));
        }
        const auto out = encoder->encode(chunk);
        mp3.insert(mp3.end(), out.begin(), out.end());
    }
    const auto tail = encoder->flush();
    mp3.insert(mp3.end(), tail.begin(), tail.end());
    ASSERT_GE(mp3.size(), 2u);
    // An MPEG audio frame sync: eleven set bits.
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1] & 0xE0, 0xE0);
    // 2 s at 32 kbit/s is 8000 bytes; the encoder's delay and padding add a frame or two.
    EXPECT_GT(mp3.size(), 7000u);
    EXPECT_LT(mp3.size(), 9500u);
}

TEST(Mp3Encoder, MissingEncoderIsAClearErrorNotSilence) {
    const auto format = TAudioConfig::forCapture().compressedFormat();
    try {
        Mp3Encoder encoder(format, "no-such-mp3-encoder");
        FAIL() << "an encoder that does not exist was opened";
    } catch (const Mp3EncoderMissing& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("no MP3 encoder named no-such-mp3-encoder"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kiv
