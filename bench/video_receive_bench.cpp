// The receiving side of video at the room's rate, 176 x 144 at 8 pictures a second: the decoder
// alone for one stream, and decoding, scaling and painting for the 15 panels of a busy client
// (3 microphones x 5 rooms), offscreen. The counter core_percent is the share of one core that
// the work of one second takes.
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/TVideoDisplay.h"
#include "app/TkivVideoRecv.h"
#include "foundation/ManualEventLoop.h"
#include "media/TVideoDecompress.h"
#include "tests/media/VideoStream.h"

namespace kiv {
namespace {

constexpr int kFramesPerSecond = 8;
constexpr int kStreams = 15;

void qtApplication() {
    static int argc = 1;
    static char name[] = "bench_video_receive";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);  // kept to the end of the program
}

// Ten seconds of the test-pattern camera: key frames every 2 s, as the encoder makes them,
// clean or with a camera's grain (then at the encoder's full 96 kbit/s).
std::vector<test::CompressedFrame> tenSeconds(int grain) {
    test::PatternStream camera(1, 12345, grain);
    std::vector<test::CompressedFrame> out;
    for (int i = 0; i < 10 * kFramesPerSecond; ++i)
        out.push_back(camera.next(static_cast<Tick>(1000 + i * 1000 / kFramesPerSecond)));
    return out;
}

// One iteration is one picture of every stream; the counter turns the time into a share of a
// core at 8 pictures a second.
benchmark::Counter coreShare(const benchmark::State& state) {
    return benchmark::Counter(static_cast<double>(state.iterations()) / (100.0 * kFramesPerSecond),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DecodeOneStream(benchmark::State& state) {
    const auto frames = tenSeconds(static_cast<int>(state.range(0)));
    TVideoDecompress decoder;
    decoder.start();
    std::size_t next = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto picture = decoder.decode(frames[next].bytes);
        if (!picture) state.SkipWithError("a frame did not decode");
        bytes += frames[next].bytes.size();
        next = (next + 1) % frames.size();
    }
    state.counters["core_percent"] = coreShare(state);
    state.counters["kbit_per_s"] = static_cast<double>(bytes) * 8 * kFramesPerSecond /
                                   static_cast<double>(state.iterations()) / 1000.0;
}
BENCHMARK(BM_DecodeOneStream)->ArgName("grain")->Arg(0)->Arg(6);

// Args: panel picture width (176 is painted unscaled, 220 and 352 are scaled), grain.
void BM_FifteenPanelsDecodeScalePaint(benchmark::State& state) {
    qtApplication();
    const auto frames = tenSeconds(static_cast<int>(state.range(1)));
    ManualEventLoop loop;
    QWidget window;
    std::vector<std::unique_ptr<TkivVideoRecv>> panels;
    for (int i = 0; i < kStreams; ++i) {
        auto panel = std::make_unique<TkivVideoRecv>(loop, &window);
        panel->init("", InMicType::PubMic);
        panel->setPictureWidth(static_cast<int>(state.range(0)));
        panel->move((i % 5) * 360, (i / 5) * 340);
        panel->start(UserId{10000 + i}, "member", 1, "127.0.0.1", {}, true);
        panels.push_back(std::move(panel));
    }
    window.resize(1800, 1020);
    window.show();
    QCoreApplication::processEvents();
    std::size_t next = 0;
    for (auto _ : state) {
        for (auto& panel : panels) {
            panel->decodeNow(frames[next].bytes);
            panel->display().repaint();
        }
        next = (next + 1) % frames.size();
    }
    if (panels.front()->display().picturesShown() == 0) state.SkipWithError("nothing was shown");
    state.counters["core_percent"] = coreShare(state);
}
BENCHMARK(BM_FifteenPanelsDecodeScalePaint)
    ->ArgNames({"width", "grain"})
    ->Args({176, 6})
    ->Args({220, 6})
    ->Args({352, 6});

}  // namespace
}  // namespace kiv
