// Mouth to ear on loopback: a click train goes in through a WAV file device, through the
// room's whole audio path (TkivAudioSend, the media transport over a direct link, TkivAudioRecv,
// the mixer) and out into another WAV file device, both paced in real time; the delay is where
// the output best matches the input (cross-correlation), plus the offset between the two
// devices' starts. With the fixed one-second cache delay and with the low-latency option,
// clean and through a relay that drops 5 % of datagrams and delays each by 0 to 60 ms (30 ms
// either side of its mean). Each case runs 20 s of sound once.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/RoomCodec.h"
#include "audio/WavFile.h"
#include "audio/WavFileDevice.h"
#include "tests/fakes/LossyRelay.h"
#include "tools/kivaudioloop/AudioLoop.h"

namespace {

using namespace kiv;

constexpr int kSeconds = 20;

// 10 ms bursts of a 1 kHz tone, 250 to 750 ms apart at random, so that the train matches
// itself at one lag only.
std::vector<std::int16_t> clickTrain(std::uint32_t seed) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kSeconds) * room_codec::kSampleRate, 0);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> gapMs(250, 750);
    constexpr std::size_t kPerMs = room_codec::kSampleRate / 1000;
    for (std::size_t at = 200 * kPerMs; at + 10 * kPerMs < pcm.size();
         at += static_cast<std::size_t>(gapMs(random)) * kPerMs) {
        for (std::size_t i = 0; i < 10 * kPerMs; ++i)
            pcm[at + i] = static_cast<std::int16_t>(
                std::lround(20000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) /
                                             room_codec::kSampleRate)));
    }
    return pcm;
}

void mouthToEar(benchmark::State& state, bool lowLatency, bool lossy) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kiv_audio_loop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "clicks.wav").string();
    const std::string out = (folder / "heard.wav").string();
    const PcmSound spoken{room_codec::kSampleRate, 1, clickTrain(7)};
    writeWav(in, spoken);

    for (auto _ : state) {
        std::unique_ptr<testing::LossyRelay> relay;
        AudioLoopSetup setup;
        setup.input = std::make_unique<WavFileInput>(in);
        setup.output = std::make_unique<WavFileOutput>(out);
        setup.lowLatency = lowLatency;
        setup.speakFor = std::chrono::seconds(kSeconds);
        if (lossy) {
            setup.publisherPath = [&relay](std::uint16_t linkPort) {
                testing::LossProfile profile;
                profile.dropPercent = 5;
                profile.jitterMs = 30;
                relay = std::make_unique<testing::LossyRelay>(linkPort, profile, 21);
                return relay->port();
            };
        }
        const AudioLoopReport report = runAudioLoop(std::move(setup));
        const PcmSound heard = readWav(out);
        const auto lag = bestLag(spoken.samples, heard.samples, 3 * room_codec::kSampleRate);
        const double offsetMs =
            std::chrono::duration<double, std::milli>(report.earStart - report.mouthStart).count();
        state.counters["mouth_to_ear_ms"] =
            lag ? offsetMs + static_cast<double>(*lag) * 1000.0 / room_codec::kSampleRate : -1;
        const auto sent = static_cast<double>(report.chunksSent);
        state.counters["sent"] = sent;
        state.counters["played_pct"] =
            sent > 0 ? 100.0 * static_cast<double>(report.received.played) / sent : 0;
        state.counters["late"] = static_cast<double>(report.received.late);
        state.counters["underruns"] = static_cast<double>(report.underruns);
        state.counters["underrun_pct"] =
            sent > 0 ? 100.0 * static_cast<double>(report.underruns) / sent : 0;
        state.counters["end_delay_ms"] = report.finalDelayMs;
        if (relay) state.counters["relay_dropped"] = static_cast<double>(relay->dropped());
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK_CAPTURE(mouthToEar, fixed_delay, false, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(mouthToEar, low_latency, true, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(mouthToEar, fixed_delay_lossy, false, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(mouthToEar, low_latency_lossy, true, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
