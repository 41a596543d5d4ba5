/*
 * Checks how a base64 format text becomes a WaveFormat and how TAudioConfig chooses a codec from
 * it. fromText() decodes the text into an 18-byte header plus extra bytes, and apply() turns the
 * result into a codec, a compressed format and the PCM format beside it. A text that does not
 * decode falls back to a default format, while one that decodes to a format no codec takes makes
 * apply() throw.
 */
#include "audio/TAudioConfig.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(WaveFormat, RoomFormatTextDecodesToTheRoomCodecParameters) {
    const auto f = WaveFormat::fromText(TAudioConfig::kRoomFormatText);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->formatTag, 0x0401);
    EXPECT_EQ(f->channels, 1);
    EXPECT_EQ(f->samplesPerSec, 16000u);
    // 4000 bytes a second is 32 kbit/s, the rate behind the 400 payload bytes in each 100 ms room
    // chunk.
    EXPECT_EQ(f->avgBytesPerSec, 4000u);
    EXPECT_EQ(f->blockAlign, 64);
    EXPECT_EQ(f->bitsPerSample, 2);
    EXPECT_TRUE(f->extra.empty());
    EXPECT_EQ(f->toText(), TAudioConfig::kRoomFormatText);
}

TEST(WaveFormat, CaptureFallbackCarriesItsTwelveExtraBytes) {
    const auto f = WaveFormat::fromText(TAudioConfig::kCaptureFallbackText);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->formatTag, 0x0055);
    EXPECT_EQ(f->channels, 1);
    EXPECT_EQ(f->samplesPerSec, 22050u);
    EXPECT_EQ(f->avgBytesPerSec, 4000u);
    EXPECT_EQ(f->blockAlign, 1);
    EXPECT_EQ(f->bitsPerSample, 0);
    // MPEG layer III extra: id 1, flags 2, block size 104, frames per block 1, codec delay 1393.
    const std::vector<std::uint8_t> extra{1, 0, 2, 0, 0, 0, 104, 0, 1, 0, 0x71, 0x05};
    // The fields are little-endian, so the last two bytes, 0x71 and 0x05, read as 0x0571 = 1393.
    EXPECT_EQ(f->extra, extra);
    EXPECT_EQ(f->toText(), TAudioConfig::kCaptureFallbackText);
}

TEST(WaveFormat, BytesPastTheClaimedExtraAreNotPartOfTheFormat) {
    // The header still claims zero extra bytes, so the two added here are ignored. The opposite
    // mismatch, claiming more than is present, makes the text undecodable in the fallback test.
    auto bytes = WaveFormat::fromText(TAudioConfig::kRoomFormatText)->bytes();
    bytes.push_back(0xAA);
    bytes.push_back(0xBB);
    const auto f = WaveFormat::fromBytes(bytes);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->extra.empty());
}

TEST(Base64, RoundTripsEveryTailLength) {
    // Lengths 0 to 7 leave a remainder of 0, 1 and 2 bytes after the groups of three, each at
    // least twice, and include empty input, which must decode to an empty vector and not to a
    // failure.
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(static_cast<std::uint8_t>(0xF0 + 7 * i));
        const auto text = base64Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    EXPECT_EQ(base64Encode(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
}

TEST(Base64, RefusesWhatIsNotStrictBase64) {
    // These cover missing, misplaced and excess padding, text after the padding, characters
    // outside the alphabet and a trailing newline. "TWF=" and "TR==" look well formed, but their
    // last letter has non-zero bits that belong to no byte; "TWE=" is the one accepted spelling of
    // its two bytes.
    for (const char* text : {"TWE", "TW=E", "T===", "TWE=TWE=", "TW-=", "TWE =", "TWF=", "TR==",
                             "AQQBAIA+AACgDwAAQAACAAAA\n"}) {
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
    }
}

WaveFormat pcm44Stereo() {
    return WaveFormat::pcm(44100, 16, 2);
}

struct FallbackCase {
    const char* name;
    std::string text;
};

TEST(TAudioConfig, TextsThatDecodeToNothingGivePcm44100StereoOfSixteenBits) {
    // A header that claims four extra bytes but carries two.
    auto claimsMore = WaveFormat::fromText(TAudioConfig::kRoomFormatText)->bytes();
    // Offset 16 is the low byte of the extra size, the last field of the 18-byte header. It now
    // says 4 while two bytes follow.
    claimsMore[16] = 4;
    claimsMore.push_back(1);
    claimsMore.push_back(2);
    std::vector<std::uint8_t> seventeen(17, 0x11);
    const FallbackCase cases[] = {
        {"empty", ""},
        {"not base64", "AQQBAIA+AACgDwAAQAACAAA*"},
        {"shorter than the header", base64Encode(seventeen)},
        {"claims more extra bytes than it carries", base64Encode(claimsMore)},
    };
    for (const auto& c : cases) {
        auto config = TAudioConfig::forPlayout();
        config.setFormatText(c.text);
        const auto f = config.compressedFormat();
        EXPECT_EQ(f, pcm44Stereo()) << c.name;
        EXPECT_EQ(f.avgBytesPerSec, 176400u) << c.name;
        EXPECT_EQ(f.blockAlign, 4) << c.name;
        const auto chain = config.apply();
        EXPECT_EQ(chain.codec, AudioCodecKind::Pcm) << c.name;
        EXPECT_EQ(chain.pcm, pcm44Stereo()) << c.name;
    }
}

// With no text set, capture starts from its own MP3 fallback, whereas playout given an empty text
// ends up with 44.1 kHz PCM.
TEST(TAudioConfig, CaptureChainWithoutATextUsesMp3At22050Mono32kbit) {
    const auto chain = TAudioConfig::forCapture().apply();
    EXPECT_EQ(chain.codec, AudioCodecKind::Mp3);
    EXPECT_EQ(chain.compressed.samplesPerSec, 22050u);
    EXPECT_EQ(chain.compressed.channels, 1);
    EXPECT_EQ(chain.compressed.avgBytesPerSec * 8, 32000u);
    EXPECT_EQ(chain.pcm, WaveFormat::pcm(22050, 16, 1));
}

TEST(TAudioConfig, RoomFormatMapsToTheRoomCodecOn16kMonoPcm) {
    for (auto config : {TAudioConfig::forCapture(), TAudioConfig::forPlayout()}) {
        config.setFormatText(std::string(TAudioConfig::kRoomFormatText));
        const auto chain = config.apply();
        EXPECT_EQ(chain.codec, AudioCodecKind::Room);
        EXPECT_EQ(chain.compressed.formatTag, WaveFormat::kTagRoom);
        EXPECT_EQ(chain.pcm, WaveFormat::pcm(16000, 16, 1));
        EXPECT_EQ(chain.pcm.blockAlign, 2);
    }
}

TEST(TAudioConfig, FormatsNoCodecTakesAreRefusedWithTheirTag) {
    auto room = *WaveFormat::fromText(TAudioConfig::kRoomFormatText);
    auto roomStereo = room;
    roomStereo.channels = 2;
    auto room8k = room;
    room8k.samplesPerSec = 8000;
    auto pcm24 = WaveFormat::pcm(48000, 24, 1);
    auto gsm = room;
    gsm.formatTag = 0x0031;
    for (const auto& f : {roomStereo, room8k, pcm24, gsm}) {
        auto config = TAudioConfig::forPlayout();
        config.setFormatText(f.toText());
        // A plain throw check would not see the message, which must contain the tag in decimal:
        // 0x0031 has to appear as 49. ADD_FAILURE is reached only if apply() returns.
        try {
            config.apply();
            ADD_FAILURE() << "accepted tag " << f.formatTag;
        } catch (const UnsupportedAudioFormat& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(f.formatTag)), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kiv
