/*
 * Pushes sound through RoomEncoder and RoomDecoder and judges what comes out, both as a signal and
 * as bytes. The quality tests send a recording through roundTrip() and score it with
 * alignedSnrDb(); one expects a score above kMinSnrDb, the other shows that rate and channel
 * mistakes score below it. The layout tests pass single chunks to splitRoomChunk(), which must
 * accept what the encoder makes and refuse packets built another way. A refused chunk must leave
 * the caller's output buffer alone and add one to the decoder's dropped count.
 */
#include "audio/RoomCodec.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "audio/WavFile.h"

namespace kiv {
namespace {

using namespace room_codec;

PcmSound speech16k() {
    static const PcmSound sound = toRoomPcm(readWav(KIV_SPEECH_WAV));
    return sound;
}

// Encodes and decodes a whole mono signal chunk by chunk (the tail padded with silence).
std::vector<std::int16_t> roundTrip(const std::vector<std::int16_t>& in,
                                    std::vector<std::size_t>* chunkSizes = nullptr) {
    // One encoder and one decoder serve the whole signal, because Opus carries state from frame to
    // frame; a fresh pair per chunk would put a break at each 100 ms boundary.
    RoomEncoder encoder;
    RoomDecoder decoder;
    std::vector<std::int16_t> out;
    std::array<std::int16_t, kChunkSamples> pcm{};
    std::array<std::int16_t, kChunkSamples> decoded{};
    for (std::size_t at = 0; at < in.size(); at += kChunkSamples) {
        // The last copy may fill only part of the buffer, so it is cleared first, or the end of
        // the previous chunk would be encoded again. With 4000 samples the third pass copies 800
        // and leaves 800 zeros, and the output has 4800.
        pcm.fill(0);
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at),
                    std::min(kChunkSamples, in.size() - at), pcm.begin());
        const auto chunk = encoder.encode(pcm);
        if (chunkSizes) chunkSizes->push_back(chunk.size());
        EXPECT_TRUE(decoder.decode(chunk, decoded));
        out.insert(out.end(), decoded.begin(), decoded.end());
    }
    EXPECT_EQ(decoder.droppedChunks(), 0u);
    return out;
}

// Signal-to-noise ratio in dB of `decoded` against `reference`, after shifting `decoded` by the
// codec delay that fits best (up to 50 ms).
double alignedSnrDb(const std::vector<std::int16_t>& reference,
                    const std::vector<std::int16_t>& decoded) {
    double best = -1e300;
    std::size_t bestLag = 0;
    // Holding back 800 samples keeps decoded[i + lag] in range for each lag tried, 0 to 799. Both
    // signals must be longer than 800 samples, since the subtraction is unsigned.
    const std::size_t n = std::min(reference.size(), decoded.size()) - 800;
    for (std::size_t lag = 0; lag < 800; ++lag) {
        double corr = 0;
        for (std::size_t i = 0; i < n; ++i) corr += double(reference[i]) * decoded[i + lag];
        if (corr > best) {
            best = corr;
            bestLag = lag;
        }
    }
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(reference[i]) - decoded[i + bestLag];
        signal += double(reference[i]) * reference[i];
        noise += d * d;
    }
    // The floor of 1 keeps a perfect match from dividing by zero. Equal signal and noise energy
    // gives 0 dB; 8 dB means the signal has about 6.3 times the energy of the noise.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Measured on espeak-ng speech: 12.3 dB; chains with a rate or channel mistake fall below 0 dB.
constexpr double kMinSnrDb = 8;

TEST(RoomCodec, SpeechSurvivesTheRoundTrip) {
    const auto speech = speech16k();
    ASSERT_EQ(speech.sampleRate, 16000);
    ASSERT_EQ(speech.channels, 1);
    // The length check also meets the 800-sample minimum of alignedSnrDb() and makes sure that
    // sizes.front() below has an element.
    ASSERT_GT(speech.samples.size(), std::size_t{16000 * 3});
    std::vector<std::size_t> sizes;
    const auto decoded = roundTrip(speech.samples, &sizes);
    for (const auto size : sizes) {
        // 100 ms at 32 kbit/s is 400 bytes; Opus adds its TOC and frame-count bytes.
        EXPECT_EQ(size, 402u);
    }
    const double snr = alignedSnrDb(speech.samples, decoded);
    std::printf("room codec round trip on speech: %.1f dB SNR over %zu chunks of %zu bytes\n", snr,
                sizes.size(), sizes.front());
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GT(snr, kMinSnrDb);
}

TEST(RoomCodec, RateAndChannelMistakesFailTheFigure) {
    const auto speech = speech16k();
    const auto raw = readWav(KIV_SPEECH_WAV);
    ASSERT_NE(raw.sampleRate, 16000);
    // The file's own rate sent as if it were 16 kHz.
    const auto wrongRate = roundTrip(raw.samples);
    // Mono decoded output read as interleaved stereo: the left channel plays at twice the speed.
    const auto decoded = roundTrip(speech.samples);
    // alignedSnrDb() can undo a delay but not a change of speed, so no lag makes these halved
    // samples line up with the speech.
    std::vector<std::int16_t> leftOnly;
    for (std::size_t i = 0; i < decoded.size(); i += 2) leftOnly.push_back(decoded[i]);
    const double rateSnr = alignedSnrDb(speech.samples, wrongRate);
    const double channelSnr = alignedSnrDb(speech.samples, leftOnly);
    std::printf("wrong rate: %.1f dB, wrong channels: %.1f dB\n", rateSnr, channelSnr);
    EXPECT_LT(rateSnr, kMinSnrDb);
    EXPECT_LT(channelSnr, kMinSnrDb);
}

// Packs separately encoded frames into one valid Opus packet whose layout can differ from a room
// chunk. frameSamples counts samples per channel: (2, 320, 5) lasts 100 ms like a room chunk but
// is stereo, and (1, 160, 10) has the right length in the wrong number of frames.
std::vector<std::uint8_t> joinFrames(int channels, int frameSamples, int frames) {
    int error = 0;
    OpusEncoder* enc = opus_encoder_create(kSampleRate, channels, OPUS_APPLICATION_VOIP, &error);
    OpusRepacketizer* rp = opus_repacketizer_create();
    // The repacketizer keeps pointers to the frame bytes instead of copying them, so store is
    // sized once and must stay alive until opus_repacketizer_out() has run.
    std::vector<std::vector<unsigned char>> store(static_cast<std::size_t>(frames));
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frameSamples * channels));
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>((i * 37) % 2000);
    for (auto& f : store) {
        f.resize(1275);
        const int n = opus_encode(enc, pcm.data(), frameSamples, f.data(), 1275);
        f.resize(static_cast<std::size_t>(n));
        opus_repacketizer_cat(rp, f.data(), n);
    }
    std::vector<std::uint8_t> out(8000);
    out.resize(static_cast<std::size_t>(opus_repacketizer_out(rp, out.data(), 8000)));
    opus_repacketizer_destroy(rp);
    opus_encoder_destroy(enc);
    return out;
}

TEST(RoomCodec, AnySoundEncodesIntoChunksThatSplitAndDecode) {
    // Sounds that make the encoder change mode or bandwidth inside a chunk (a voice over noise,
    // noise cut by silence, loud noise), where frames of different modes would not join.
    std::mt19937 random(5);
    // The fixed seed makes the sounds repeatable, but they draw from one generator in turn, so
    // reordering them changes their samples.
    std::normal_distribution<double> noise(0, 1);
    const auto sound = [&](auto sample) {
        std::vector<std::int16_t> pcm(kChunkSamples * 30);
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<std::int16_t>(std::clamp(sample(i), -32768.0, 32767.0));
        return pcm;
    };
    const auto t = [](std::size_t i) { return static_cast<double>(i) / kSampleRate; };
    // The second sound switches between noise and silence every 480 samples, or 30 ms, so its
    // changes fall inside 100 ms chunks and also in the middle of 20 ms frames.
    const std::vector<std::vector<std::int16_t>> sounds = {
        sound([&](std::size_t i) {
            // The phase is the integral of a pitch of 140 + 40 * sin(2 * pi * 0.7 * t) Hz, so the
            // voice glides between 100 and 180 Hz with no jump in the waveform.
            const double phase =
                2 * M_PI *
                (140 * t(i) + 40 / (2 * M_PI * 0.7) * (1 - std::cos(2 * M_PI * 0.7 * t(i))));
            return 6000 * std::sin(phase) + 3000 * std::sin(2 * phase) + 600 * noise(random);
        }),
        sound([&](std::size_t i) { return (i / 480) % 2 ? 0.0 : 9000 * noise(random); }),
        sound([&](std::size_t) { return 30000 * noise(random); }),
    };
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        RoomEncoder encoder;
        RoomDecoder decoder;
        std::array<std::int16_t, kChunkSamples> decoded{};
        for (std::size_t at = 0; at < sounds[k].size(); at += kChunkSamples) {
            const auto chunk = encoder.encode(
                std::span<const std::int16_t, kChunkSamples>(&sounds[k][at], kChunkSamples));
            EXPECT_EQ(chunk.size(), kChunkBytes) << k;
            EXPECT_TRUE(splitRoomChunk(chunk).has_value()) << k;
            EXPECT_TRUE(decoder.decode(chunk, decoded)) << k;
        }
    }
}

TEST(RoomCodec, SplitterFindsFiveFramesThatCoverTheChunk) {
    RoomEncoder encoder;
    std::array<std::int16_t, kChunkSamples> pcm{};
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(8000 * std::sin(double(i) * 0.3));
    const auto chunk = encoder.encode(pcm);
    const auto frames = splitRoomChunk(chunk);
    ASSERT_TRUE(frames.has_value());
    const std::uint8_t* end = chunk.data() + 2;  // past the TOC and the frame count
    for (const auto& f : *frames) {
        EXPECT_GT(f.size(), 0u);
        EXPECT_GE(f.data(), end);  // in order, none overlapping
        end = f.data() + f.size();
    }
    EXPECT_LE(end, chunk.data() + chunk.size());
}

TEST(RoomCodec, ChunksThatCannotBeSplitAreRefusedAndCounted) {
    RoomEncoder encoder;
    std::array<std::int16_t, kChunkSamples> pcm{};
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>((i * 91) % 3000);
    const auto good = encoder.encode(pcm);
    const std::vector<std::uint8_t> half(good.begin(), good.begin() + 201);
    // SILK wideband 20 ms mono, five frames with their own lengths; the first claims 200 bytes
    // of the 50 that follow.
    const std::vector<std::uint8_t> header{(9 << 3) | 3, 0x80 | 5};
    // The two packets differ only in their first length. Five frames need just four lengths,
    // because the last frame takes what remains: 50 - 4 * 10 = 10 bytes in honest, while lying
    // asks for 230 before its last frame.
    auto lying = header;
    auto honest = header;
    for (const std::uint8_t len : {200, 10, 10, 10}) lying.push_back(len);
    for (const std::uint8_t len : {10, 10, 10, 10}) honest.push_back(len);
    lying.resize(lying.size() + 50, 0x55);
    honest.resize(honest.size() + 50, 0x55);
    // The honest twin has to split, or the refusal of lying could come from the header instead of
    // the length.
    ASSERT_TRUE(splitRoomChunk(honest).has_value());
    EXPECT_EQ(splitRoomChunk(honest)->back().size(), 10u);
    const std::vector<std::uint8_t> tocOnly{good.front()};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"cut in half", half},
        {"a frame length past the end", lying},
        {"header only", tocOnly},
        {"one 20 ms frame", joinFrames(1, 320, 1)},
        {"ten 10 ms frames", joinFrames(1, 160, 10)},
        {"stereo", joinFrames(2, 320, 5)},
        {"all ones", std::vector<std::uint8_t>(402, 0xFF)},
    };
    RoomDecoder decoder;
    std::uint64_t refused = 0;
    for (const auto& c : cases) {
        EXPECT_FALSE(splitRoomChunk(c.bytes).has_value()) << c.name;
        std::array<std::int16_t, kChunkSamples> out;
        // The marker shows whether a refused decode wrote anything: all samples must still be 1234
        // afterwards.
        out.fill(1234);
        EXPECT_FALSE(decoder.decode(c.bytes, out)) << c.name;
        EXPECT_EQ(decoder.droppedChunks(), ++refused) << c.name;
        EXPECT_EQ(std::count(out.begin(), out.end(), 1234), std::ptrdiff_t(kChunkSamples))
            << c.name;
    }
    std::array<std::int16_t, kChunkSamples> out;
    // By now this decoder has refused every case above; a valid chunk must still decode and must
    // not move the count.
    EXPECT_TRUE(decoder.decode(good, out));
    EXPECT_EQ(decoder.droppedChunks(), refused);
}

}  // namespace
}  // namespace kiv
