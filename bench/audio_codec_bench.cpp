// What audio costs the processor: one 100 ms chunk encoded, one decoded through a receiver
// (cache, decoder, mixer stream), and a mixer pulling a room's worth of streams. The share of
// one core is the time per chunk over the 100 ms a chunk lasts; a process with one sender and
// 15 receivers spends 1 x encode + 15 x receive + the mix.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "audio/PlayoutMixer.h"
#include "audio/RoomCodec.h"
#include "audio/TkivAudioRecv.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"

namespace {

using namespace kiv;
using Chunk = std::array<std::int16_t, room_codec::kChunkSamples>;

// A voice-like test signal: a few harmonics of a wandering pitch with some noise, so the
// encoder works as hard as on speech rather than on silence.
std::vector<Chunk> voiceChunks(std::size_t count) {
    std::vector<Chunk> chunks(count);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 600);
    double phase = 0;
    std::size_t n = 0;
    for (Chunk& chunk : chunks) {
        for (std::int16_t& s : chunk) {
            const double pitch = 140 + 40 * std::sin(2 * M_PI * 0.7 * static_cast<double>(n++) /
                                                     room_codec::kSampleRate);
            phase += 2 * M_PI * pitch / room_codec::kSampleRate;
            const double v = 6000 * std::sin(phase) + 3000 * std::sin(2 * phase) +
                             1500 * std::sin(3 * phase) + noise(random);
            s = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return chunks;
}

// An inverted rate shows seconds per iteration over the value: a chunk lasts 0.1 s, so its
// processor time in percent of that is seconds x 1000.
benchmark::Counter percentOfACore(double chunksPerIteration) {
    return benchmark::Counter(
        chunksPerIteration / 1000.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void shareOfACore(benchmark::State& state, double chunksPerIteration) {
    state.counters["core_pct_per_stream"] = percentOfACore(chunksPerIteration);
}

void encodeChunk(benchmark::State& state) {
    const auto chunks = voiceChunks(50);
    RoomEncoder encoder;
    std::size_t i = 0;
    for (auto _ : state) {
        auto encoded = encoder.encode(chunks[i++ % chunks.size()]);
        benchmark::DoNotOptimize(encoded.data());
    }
    shareOfACore(state, 1);
}
BENCHMARK(encodeChunk);

void decodeChunk(benchmark::State& state) {
    const auto chunks = voiceChunks(50);
    RoomEncoder encoder;
    std::vector<std::vector<std::uint8_t>> encoded;
    for (const Chunk& c : chunks) encoded.push_back(encoder.encode(c));
    RoomDecoder decoder;
    Chunk pcm;
    std::size_t i = 0;
    for (auto _ : state) {
        decoder.decode(encoded[i++ % encoded.size()], pcm);
        benchmark::DoNotOptimize(pcm.data());
    }
    shareOfACore(state, 1);
}
BENCHMARK(decodeChunk);

// One chunk for each of `receivers` receivers: into the cache, out on its tick, decoded, into
// the mixer, and the mixer's 100 ms of pulls.
void receiveChunks(benchmark::State& state) {
    const auto receivers = static_cast<std::size_t>(state.range(0));
    const auto chunks = voiceChunks(50);
    RoomEncoder encoder;
    std::vector<std::vector<std::uint8_t>> encoded;
    for (const Chunk& c : chunks) encoded.push_back(encoder.encode(c));
    ManualEventLoop loop;
    PlayoutMixer mixer;
    std::vector<std::unique_ptr<TkivAudioRecv>> recvs;
    for (std::size_t r = 0; r < receivers; ++r) {
        recvs.push_back(
            std::make_unique<TkivAudioRecv>(loop, [&mixer] { return mixer.addSource(); }));
        recvs.back()->start(static_cast<std::int32_t>(r), "r", 8000, 0, false);
        recvs.back()->setMaxCacheTick(0);
    }
    std::array<std::int16_t, 320> block;
    std::int32_t stamp = 0;
    for (auto _ : state) {
        for (auto& recv : recvs)
            recv->packetIn(buildAudioPacket(stamp / 100, stamp, encoded[stamp / 100 % 50]));
        loop.advance(100);
        for (int pull = 0; pull < 5; ++pull) mixer.mix(block);
        stamp += 100;
    }
    shareOfACore(state, static_cast<double>(receivers));
    state.counters["core_pct_all"] = percentOfACore(1);
}
BENCHMARK(receiveChunks)->Arg(1)->Arg(15);

}  // namespace
