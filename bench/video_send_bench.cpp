#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/HeapCounter.h"
#include "foundation/ManualEventLoop.h"
#include "media/TVideoSplitPackage.h"
#include "media/TestPattern.h"
#include "media/TkivVideoSend.h"
#include "media/VideoEncoder.h"
#include "media/VideoModes.h"
#include "protocol/MediaMessages.h"

// The publisher's video cost: one picture encoded (pixel conversion included) at the room's
// 176 x 144 and 8 pictures a second, as a share of one core, and what the stream it makes
// looks like on the wire: bit rate, key-frame spacing, fragments per frame.

namespace kiv {
namespace {

constexpr std::uint32_t kSpacingMs = 125;  // 8 pictures a second

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Ten seconds of the test pattern at 8 pictures a second, made before the clock runs. `noise`
// adds a camera's grain (each byte moved by up to that much, differently in every picture), so
// that the rate control has something to spend its bits on.
std::vector<std::vector<std::uint8_t>> pictures(std::int32_t width, std::int32_t height,
                                                int noise = 0) {
    std::vector<std::vector<std::uint8_t>> out(80);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].resize(rawPictureBytes(width, height));
        TestPattern::render(out[i], width, height, static_cast<std::uint32_t>(i) * kSpacingMs,
                            10086);
        if (noise == 0) continue;
        for (std::uint8_t& byte : out[i]) {
            seed = seed * 1664525 + 1013904223;
            const int moved = byte + static_cast<int>(seed >> 24) % (2 * noise + 1) - noise;
            byte = static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
        }
    }
    return out;
}

// Args: width, height, grain.
void BM_EncodeAtEightPerSecond(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    const auto source = pictures(width, height, static_cast<int>(state.range(2)));
    VideoEncoder encoder(width, height);
    std::vector<std::uint8_t> out(kCompressedCapacity);
    std::size_t index = 0;
    Tick now = 0;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint64_t fragments = 0;
    std::uint64_t keyFrames = 0;
    std::uint64_t keyBytes = 0;
    Tick lastKey = 0;
    std::uint32_t longestKeyGap = 0;
    const double cpuBefore = threadCpuSeconds();
    for (auto _ : state) {
        std::size_t written = 0;
        bool key = false;
        encoder.encode(source[index], now, out, written, key);
        benchmark::DoNotOptimize(out.data());
        bytes += written;
        fragments += (written + 999) / 1000;
        ++frames;
        if (key) {
            if (keyFrames > 0) longestKeyGap = std::max(longestKeyGap, now - lastKey);
            lastKey = now;
            ++keyFrames;
            keyBytes += written;
        }
        index = (index + 1) % source.size();
        now += kSpacingMs;
    }
    const double cpuPerFrame = (threadCpuSeconds() - cpuBefore) / static_cast<double>(frames);
    const double streamSeconds = static_cast<double>(frames) * kSpacingMs / 1000.0;
    state.counters["core_pct_at_8fps"] = cpuPerFrame * 8 * 100;
    state.counters["kbit_per_s"] = static_cast<double>(bytes) * 8 / 1000 / streamSeconds;
    state.counters["key_every_ms"] =
        keyFrames > 1 ? streamSeconds * 1000 / static_cast<double>(keyFrames) : 0;
    state.counters["longest_key_gap_ms"] = longestKeyGap;
    state.counters["key_frame_bytes"] =
        keyFrames > 0 ? static_cast<double>(keyBytes) / static_cast<double>(keyFrames) : 0;
    state.counters["frame_bytes"] = static_cast<double>(bytes) / static_cast<double>(frames);
    state.counters["fragments_per_frame"] =
        static_cast<double>(fragments) / static_cast<double>(frames);
}
BENCHMARK(BM_EncodeAtEightPerSecond)
    ->ArgNames({"width", "height", "grain"})
    ->Args({176, 144, 0})
    ->Args({176, 144, 6})
    ->Args({176, 144, 16})
    ->Args({352, 288, 6})
    ->MinTime(3.0);

// The whole sending path per picture after the camera: raw frame copy, rate checks, encoding,
// cutting and stamping, with one preview panel that takes the frame and does nothing.
void BM_PublishAtEightPerSecond(benchmark::State& state) {
    const auto source = pictures(176, 144);
    ManualEventLoop loop;
    TkivVideoSend send(loop);
    struct Preview : VideoPreviewTarget {
        void decodeNow(std::span<const std::uint8_t> frame) override {
            benchmark::DoNotOptimize(frame.data());
        }
    } preview;
    std::uint64_t fragmentBytes = 0;
    send.setFragmentEvent([&](std::span<const std::uint8_t> f) { fragmentBytes += f.size(); });
    send.addPreviewPanel(preview);
    send.setVideoMode(kVm176);
    send.setCaptureFrameRate(8);
    send.setCompressFrameRate(100);
    // Past the list: nothing captured by a thread, the pictures are handed in below.
    send.start(0, "0", 1'000'000, 5000, 0x0100007F);
    TVideoCaptureForm& capture = send.captureForm();
    std::vector<std::uint8_t> raw(video_header::kBytes + rawPictureBytes(176, 144));
    std::size_t index = 0;
    const std::uint64_t allocationsBefore = kiv::bench::heapAllocations();
    const double cpuBefore = threadCpuSeconds();
    for (auto _ : state) {
        loop.spend(kSpacingMs);
        VideoFrameHeader header;
        header.videoMode = kVm176;
        header.width = 176;
        header.height = 144;
        header.timestamp = loop.tick();
        header.dataLength = static_cast<std::int32_t>(raw.size() - video_header::kBytes);
        writeVideoFrameHeader(raw, header);
        std::copy(source[index].begin(), source[index].end(), raw.begin() + video_header::kBytes);
        send.onRawFrame(raw);
        index = (index + 1) % source.size();
    }
    const double cpuPerFrame =
        (threadCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["core_pct_at_8fps"] = cpuPerFrame * 8 * 100;
    // malloc, calloc, realloc and operator new; libavcodec's own aligned buffers are not seen.
    state.counters["allocations_per_frame"] =
        static_cast<double>(kiv::bench::heapAllocations() - allocationsBefore) /
        static_cast<double>(state.iterations());
    state.counters["wire_kbit_per_s"] = static_cast<double>(fragmentBytes) * 8 / 1000 /
                                        (static_cast<double>(state.iterations()) * 0.125);
    send.stop();
    benchmark::DoNotOptimize(capture.capturing());
}
BENCHMARK(BM_PublishAtEightPerSecond)->MinTime(3.0);

}  // namespace
}  // namespace kiv
