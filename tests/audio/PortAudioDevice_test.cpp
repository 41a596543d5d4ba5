// The real PortAudio path, on ALSA, with no sound card: this process gets an ALSA configuration
// of its own whose default device is ALSA's file plugin, which writes what is played into one
// raw file and captures from another. Its null slave takes and gives samples as fast as they
// are asked for, so these tests count samples and never time anything.

#include "audio/PortAudioDevice.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/AudioDevices.h"
#include "audio/PlayoutMixer.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

std::vector<std::int16_t> tone(std::size_t samples, double hz, double amplitude) {
    std::vector<std::int16_t> pcm(samples);
    for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / 16000)));
    return pcm;
}

std::vector<std::int16_t> readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::uint8_t(bytes[2 * i]) |
                                               (std::uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

void writeRaw(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    for (const std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        out.put(char(u & 0xFF));
        out.put(char(u >> 8));
    }
}

// Where `part` starts within `whole`, if it does.
std::optional<std::size_t> find(const std::vector<std::int16_t>& whole,
                                const std::vector<std::int16_t>& part) {
    const auto at = std::search(whole.begin(), whole.end(), part.begin(), part.end());
    if (at == whole.end()) return std::nullopt;
    return std::size_t(at - whole.begin());
}

// One second of 440 Hz, what the capture file holds.
const std::vector<std::int16_t>& capturedTone() {
    static const auto pcm = tone(16000, 440, 8000);
    return pcm;
}

class PortAudioDevice : public ::testing::Test {
protected:
    // Once per process, before PortAudio first loads ALSA's configuration.
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        playedFile_ = folder_->path() / "played.raw";
        writeRaw(folder_->path() / "capture.raw", capturedTone());
        const auto config = folder_->path() / "asound.conf";
        std::ofstream(config) << "pcm.!default {\n"
                                 "    type file\n"
                                 "    slave.pcm { type null }\n"
                                 "    file \""
                              << playedFile_.string()
                              << "\"\n"
                                 "    infile \""
                              << (folder_->path() / "capture.raw").string()
                              << "\"\n"
                                 "    format \"raw\"\n"
                                 "}\n";
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static TempFolder* folder_;
    static std::filesystem::path playedFile_;
};

TempFolder* PortAudioDevice::folder_ = nullptr;
std::filesystem::path PortAudioDevice::playedFile_;

TEST_F(PortAudioDevice, ListsTheDefaultDeviceBothWays) {
    const auto devices = listAudioDevices();
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [](const AudioDeviceInfo& d) { return d.name == "default"; });
    ASSERT_NE(it, devices.end());
    EXPECT_EQ(it->hostApi, "ALSA");
    EXPECT_GT(it->inputChannels, 0);
    EXPECT_GT(it->outputChannels, 0);
    EXPECT_TRUE(it->defaultInput);
    EXPECT_TRUE(it->defaultOutput);
    EXPECT_TRUE(hasAudioInput({"", ""}));
    EXPECT_TRUE(hasAudioInput({"default", ""}));
    EXPECT_FALSE(hasAudioInput({"no such card", ""}));
}

TEST_F(PortAudioDevice, AToneLeavesThroughTheDefaultOutput) {
    // A second of 1 kHz through the mixer, as the receivers play; then silence. The chunks go in
    // as the device takes them out, as they would from the jitter cache.
    const auto played = tone(16000, 1000, 12000);
    PlayoutMixer mixer;
    auto source = mixer.addSource();
    std::mutex mutex;
    std::condition_variable pulledEnough;
    std::size_t pulled = 0;
    std::size_t pushed = 0;
    PortAudioOutput output("");
    std::string error;
    ASSERT_TRUE(output.start(
        [&](std::span<std::int16_t> block) {
            const std::lock_guard lock(mutex);
            while (pushed < played.size() && pushed < pulled + block.size() + 1600) {
                source->push(std::span(played).subspan(pushed, 1600));
                pushed += 1600;
            }
            mixer.mix(block);
            pulled += block.size();
            pulledEnough.notify_all();
        },
        error))
        << error;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(pulledEnough.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return pulled >= 2 * played.size(); }));
    }
    output.stop();

    // The host may lead with silence of its own; after that the tone is there, sample for
    // sample, and then the silence the mixer gave once the stream ran dry.
    const auto file = readRaw(playedFile_);
    const auto start = find(file, played);
    ASSERT_TRUE(start.has_value())
        << "the tone is not in the file of " << file.size() << " samples";
    EXPECT_TRUE(std::all_of(file.begin(), file.begin() + std::ptrdiff_t(*start),
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(file.begin() + std::ptrdiff_t(*start + played.size()), file.end(),
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(source->underruns(), 1u);
    EXPECT_EQ(source->overflows(), 0u);
}

TEST_F(PortAudioDevice, AFilesToneComesInThroughTheDefaultInput) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::int16_t> captured;
    std::size_t chunks = 0;
    PortAudioInput input("");
    std::string error;
    ASSERT_TRUE(input.start(
        [&](std::span<const std::int16_t, 1600> chunk) {
            const std::lock_guard lock(mutex);
            captured.insert(captured.end(), chunk.begin(), chunk.end());
            ++chunks;
            arrived.notify_all();
        },
        error))
        << error;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return captured.size() >= 2 * capturedTone().size(); }));
    }
    input.stop();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(captured.size(), chunks * 1600);
    const auto start = find(captured, capturedTone());
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(*start, 0u);
}

TEST_F(PortAudioDevice, ANamedDeviceThatIsNotThereIsAClearError) {
    PortAudioInput input("no such card");
    std::string error;
    EXPECT_FALSE(input.start([](auto) {}, error));
    EXPECT_EQ(error, "no input device named 'no such card'");
    PortAudioOutput output("no such card");
    EXPECT_FALSE(output.start([](auto) {}, error));
    EXPECT_EQ(error, "no output device named 'no such card'");
}

TEST_F(PortAudioDevice, StopsAndStartsAgain) {
    // PortAudio ends with the last stream and starts again with the next.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::mutex mutex;
        std::condition_variable pulledSome;
        std::size_t pulled = 0;
        PortAudioOutput output("");
        std::string error;
        ASSERT_TRUE(output.start(
            [&](std::span<std::int16_t> block) {
                const std::lock_guard lock(mutex);
                pulled += block.size();
                pulledSome.notify_all();
            },
            error))
            << error;
        std::unique_lock lock(mutex);
        EXPECT_TRUE(
            pulledSome.wait_for(lock, std::chrono::seconds(20), [&] { return pulled > 0; }));
        lock.unlock();
        output.stop();
    }
}

}  // namespace
}  // namespace kiv
