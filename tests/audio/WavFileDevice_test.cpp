/*
 * Runs audio devices that need no sound hardware and checks the samples they hand over or pull.
 * For input, a WAV file is written to a temporary folder, played through WavFileInput and gathered
 * by ChunkSink; for output, the fill callback supplies blocks and the finished file is read back
 * with readWav. Results are shared with the device's thread, so a test waits for the end, stops
 * the device or takes the lock before it looks at them.
 */
#include "audio/WavFileDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "audio/NullAudioDevice.h"
#include "audio/WavFile.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using Chunk = std::vector<std::int16_t>;

std::vector<std::int16_t> ramp(std::size_t samples) {
    std::vector<std::int16_t> pcm(samples);
    // Values run from 1 to 30000 and start over: index 0 gives 1, 29999 gives 30000, 30000 gives 1
    // again. None is zero, so padding cannot be mistaken for sound, and neighbours differ, so a
    // lost sample shows.
    for (std::size_t i = 0; i < samples; ++i) pcm[i] = static_cast<std::int16_t>(i % 30000 + 1);
    return pcm;
}

std::string writeRoomWav(const TempFolder& folder, const std::string& name,
                         std::vector<std::int16_t> samples) {
    const std::string path = (folder.path() / name).string();
    writeWav(path, PcmSound{16000, 1, std::move(samples)});
    return path;
}

// Chunks as a capture device hands them over, on its thread.
class ChunkSink {
public:
    AudioInput::ChunkHandler handler() {
        // The handler keeps a pointer to this sink, so the sink must exist as long as chunks can
        // arrive. The span is a view, hence the copy under the lock.
        return [this](std::span<const std::int16_t, room_codec::kChunkSamples> chunk) {
            const std::lock_guard lock(mutex_);
            chunks_.emplace_back(chunk.begin(), chunk.end());
            arrived_.notify_all();
        };
    }
    // False when `count` chunks have not come within a time no healthy run comes near.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return chunks_.size() >= count; });
    }
    std::vector<Chunk> chunks() {
        const std::lock_guard lock(mutex_);
        // A copy made under the lock, so the caller can walk it while the device thread adds more.
        return chunks_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Chunk> chunks_;
};

TEST(WavFileInput, HandsOverTheFileInWholeChunksTheLastPaddedWithSilence) {
    TempFolder folder;
    // 5500 samples make three full chunks of 1600 and one with 700 samples and 900 zeros.
    const auto sound = ramp(3 * 1600 + 700);
    WavFileInput input(writeRoomWav(folder, "in.wav", sound), false, FilePacing::Unpaced);
    ChunkSink sink;
    std::string error;
    ASSERT_TRUE(input.start(sink.handler(), error)) << error;
    input.waitFinished();
    EXPECT_TRUE(input.finished());
    input.stop();
    const auto chunks = sink.chunks();
    ASSERT_EQ(chunks.size(), 4u);
    std::vector<std::int16_t> joined;
    for (const auto& chunk : chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
    auto expected = sound;
    expected.resize(4 * 1600, 0);
    EXPECT_EQ(joined, expected);
}

TEST(WavFileInput, ConvertsOtherRatesAndChannelsToRoomPcm) {
    // One second of a 440 Hz tone at 48 kHz stereo: ten chunks of the same tone at 16 kHz.
    TempFolder folder;
    PcmSound cd{48000, 2, {}};
    // Both channels get the same value, so averaging them to mono leaves the tone as it was. One
    // second at the new rate is 16000 samples, which fill ten chunks of 1600.
    for (int i = 0; i < 48000; ++i) {
        const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 48000.0));
        cd.samples.push_back(s);
        cd.samples.push_back(s);
    }
    const std::string path = (folder.path() / "cd.wav").string();
    writeWav(path, cd);
    WavFileInput input(path, false, FilePacing::Unpaced);
    ChunkSink sink;
    std::string error;
    ASSERT_TRUE(input.start(sink.handler(), error)) << error;
    input.waitFinished();
    const auto chunks = sink.chunks();
    ASSERT_EQ(chunks.size(), 10u);
    std::vector<std::int16_t> joined;
    for (const auto& chunk : chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
    // A crossing is a change of sign between neighbours, zero counting as positive, so the count
    // follows the frequency and not the exact sample values after conversion.
    int crossings = 0;
    for (std::size_t i = 1; i < joined.size(); ++i)
        if ((joined[i - 1] < 0) != (joined[i] < 0)) ++crossings;
    // Two crossings per period; a wrong rate or channel count would move this far.
    EXPECT_NEAR(crossings, 880, 6);
}

TEST(WavFileInput, LoopsWithoutAGap) {
    TempFolder folder;
    const auto sound = ramp(1000);
    WavFileInput input(writeRoomWav(folder, "short.wav", sound), true, FilePacing::Unpaced);
    ChunkSink sink;
    std::string error;
    ASSERT_TRUE(input.start(sink.handler(), error)) << error;
    ASSERT_TRUE(sink.waitFor(5));
    input.stop();
    EXPECT_FALSE(input.finished());
    const auto chunks = sink.chunks();
    // n runs on over chunk borders: the first chunk holds samples 0 to 999 and then 0 to 599, the
    // second begins at 600. A gap or padding at the seam would break the match.
    std::size_t n = 0;
    for (const auto& chunk : chunks)
        for (const std::int16_t s : chunk) ASSERT_EQ(s, sound[n++ % sound.size()]) << n;
}

TEST(WavFileInput, RefusesWhatItCannotCaptureAndDeliversNothing) {
    TempFolder folder;
    folder.writeFile("text.wav", "this is no sound file at all");
    writeRoomWav(folder, "empty.wav", {});
    const struct {
        std::string file;
        std::string errorPart;
    } cases[] = {
        {"missing.wav", "missing.wav"},
        {"text.wav", "text.wav"},
        {"empty.wav", "no samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Looping is switched on, yet the empty file must be refused at start: repeating no
        // samples would never fill a chunk.
        WavFileInput input((folder.path() / c.file).string(), true, FilePacing::Unpaced);
        ChunkSink sink;
        std::string error;
        EXPECT_FALSE(input.start(sink.handler(), error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        input.stop();
        EXPECT_TRUE(sink.chunks().empty());
    }
}

TEST(WavFileInput, RealTimeNeverRunsAheadOfTheClock) {
    // Each chunk is due when its last sample would have been spoken, so three chunks cannot
    // all arrive in less than 300 ms; only this lower bound is checked, which no slow machine
    // can break.
    TempFolder folder;
    // Looping and pacing are left at their defaults, and the test needs those to be one pass in
    // real time.
    WavFileInput input(writeRoomWav(folder, "in.wav", ramp(3 * 1600)));
    ChunkSink sink;
    std::string error;
    // Taken before start(), so the measured time can only be longer than the device's own.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(input.start(sink.handler(), error)) << error;
    input.waitFinished();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_EQ(sink.chunks().size(), 3u);
}

TEST(WavFileOutput, WritesWhatItPullsAsRoomPcm) {
    TempFolder folder;
    const std::string path = (folder.path() / "out.wav").string();
    const auto sound = ramp(1000);
    // The second argument ends the output after 1000 samples: three blocks of 320 and a last one
    // of 40.
    WavFileOutput output(path, sound.size());
    std::size_t given = 0;
    std::vector<std::size_t> blocks;
    std::string error;
    ASSERT_TRUE(output.start(
        [&](std::span<std::int16_t> block) {
            blocks.push_back(block.size());
            // given has no check of its own: the index stays inside sound only while the output
            // keeps to its 1000 samples.
            for (auto& s : block) s = sound[given++];
        },
        error))
        << error;
    output.waitFinished();
    EXPECT_TRUE(output.writeError().empty());
    EXPECT_EQ(blocks, (std::vector<std::size_t>{320, 320, 320, 40}));
    const PcmSound written = readWav(path);
    EXPECT_EQ(written.sampleRate, 16000);
    EXPECT_EQ(written.channels, 1);
    EXPECT_EQ(written.samples, sound);
}

TEST(WavFileOutput, WhatTheFillLeavesIsSilence) {
    TempFolder folder;
    const std::string path = (folder.path() / "out.wav").string();
    WavFileOutput output(path, 640);
    std::string error;
    // Sets one sample of each 320-sample block. The other 319 are expected to be zero in the file,
    // so the block has to arrive here already cleared.
    ASSERT_TRUE(output.start([](std::span<std::int16_t> block) { block[0] = 99; }, error));
    output.waitFinished();
    std::vector<std::int16_t> expected(640, 0);
    expected[0] = expected[320] = 99;
    EXPECT_EQ(readWav(path).samples, expected);
}

TEST(WavFileOutput, RealTimeStopsOnRequestWithTheFileComplete) {
    TempFolder folder;
    const std::string path = (folder.path() / "out.wav").string();
    // With no sample count the output goes on until stop().
    WavFileOutput output(path);
    std::mutex mutex;
    std::condition_variable pulled;
    int blocks = 0;
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(output.start(
        [&](std::span<std::int16_t> block) {
            std::fill(block.begin(), block.end(), 5);
            const std::lock_guard lock(mutex);
            ++blocks;
            pulled.notify_all();
        },
        error));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(pulled.wait_for(lock, std::chrono::seconds(20), [&] { return blocks >= 6; }));
    }
    // The sixth block is due 100 ms after the first.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    output.stop();
    // Read without the lock, which is sound only because stop() has returned and no further fill
    // can run.
    const int pulledBlocks = blocks;
    const PcmSound written = readWav(path);
    EXPECT_EQ(written.samples, std::vector<std::int16_t>(std::size_t(pulledBlocks) * 320, 5));
}

TEST(WavFileOutput, RefusesAFileItCannotCreate) {
    TempFolder folder;
    const std::string path = (folder.path() / "no-such-folder" / "out.wav").string();
    WavFileOutput output(path);
    bool filled = false;
    std::string error;
    EXPECT_FALSE(output.start([&](std::span<std::int16_t>) { filled = true; }, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    output.stop();
    EXPECT_FALSE(filled);
}

TEST(NullAudioDevice, InputRefusesToStartAndSaysWhy) {
    NullAudioInput input;
    bool delivered = false;
    std::string error;
    EXPECT_FALSE(input.start([&](auto) { delivered = true; }, error));
    EXPECT_NE(error.find("no input device"), std::string::npos) << error;
    input.stop();
    EXPECT_FALSE(delivered);
}

TEST(NullAudioDevice, OutputPullsTwentyMillisecondBlocks) {
    NullAudioOutput output;
    std::mutex mutex;
    std::condition_variable pulled;
    std::vector<std::size_t> sizes;
    std::string error;
    ASSERT_TRUE(output.start(
        [&](std::span<std::int16_t> block) {
            const std::lock_guard lock(mutex);
            sizes.push_back(block.size());
            pulled.notify_all();
        },
        error));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            pulled.wait_for(lock, std::chrono::seconds(20), [&] { return sizes.size() >= 3; }));
    }
    output.stop();
    const std::lock_guard lock(mutex);
    // How many blocks came by the time of stop() varies, so the expected list is made as long as
    // the real one, and what is checked is that each size is 320, or 20 ms at 16000 Hz.
    const auto count = sizes.size();
    EXPECT_EQ(sizes, std::vector<std::size_t>(count, 320));
}

}  // namespace
}  // namespace kiv
