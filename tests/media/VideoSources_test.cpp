/*
 * Checks the pictures that come from the generated pattern and from video files or cameras.
 * Sources deliver on their own thread through a handler, so Collector gathers copies under a mutex
 * and lets the test thread wait for a number of them. Expected pictures are drawn by pattern()
 * from the same clock and id, which makes the generated ones comparable byte by byte and the
 * decoded ones by PSNR. A source must be closed before its collector goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "media/AvVideoInput.h"
#include "media/TestPattern.h"
#include "media/TestPatternSource.h"
#include "media/VideoEncoder.h"
#include "media/VideoModes.h"
#include "tests/foundation/TempFolder.h"
#include "tests/media/H264TestDecoder.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the pictures a threaded source delivers until the test has enough.
class Collector {
public:
    // The handler keeps a pointer to this collector, which must outlive the deliveries. It copies
    // the pixels because the span does not own them.
    VideoSource::PictureHandler handler() {
        return [this](std::span<const std::uint8_t> pixels) {
            std::lock_guard lock(mutex_);
            pictures_.emplace_back(pixels.begin(), pixels.end());
            arrived_.notify_all();
        };
    }
    // The first `count` pictures; fewer when they do not come within a generous limit.
    std::vector<Bytes> first(std::size_t count) {
        // wait_for gives up the mutex while it sleeps, so the handler can add pictures, and the
        // predicate covers pictures that came before the wait began. More than count may have
        // arrived, hence the cut to the smaller number.
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return pictures_.size() >= count; });
        std::vector<Bytes> out(
            pictures_.begin(),
            pictures_.begin() + static_cast<std::ptrdiff_t>(std::min(count, pictures_.size())));
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Bytes> pictures_;
};

Bytes pattern(std::int32_t width, std::int32_t height, std::uint32_t clockMs, std::int32_t id) {
    Bytes pixels(rawPictureBytes(width, height));
    TestPattern::render(pixels, width, height, clockMs, id);
    return pixels;
}

TEST(TestPattern, ShowsTheClockAndTheIdWithTheWhiteBarTopLeft) {
    // The same clock and id must give identical bytes; changing either must show. The exact
    // comparisons in the tests below rest on this.
    const Bytes a = pattern(176, 144, 1000, 7);
    EXPECT_NE(a, pattern(176, 144, 1100, 7));
    EXPECT_NE(a, pattern(176, 144, 1000, 8));
    EXPECT_EQ(a, pattern(176, 144, 1000, 7));
    const auto topLeft = test::pixelAt(a, 176, 144, 0, 0);
    EXPECT_EQ(topLeft.r + topLeft.g + topLeft.b, 3 * 255);
    const auto topRight = test::pixelAt(a, 176, 144, 175, 0);
    EXPECT_EQ(topRight.r + topRight.g + topRight.b, 0);
    // The first row in memory is the bottom one: the dark band, not a bar.
    EXPECT_EQ(a[0], 40);
    EXPECT_EQ(a[1], 40);
}

TEST(TestPatternSource, DeliversPicturesOfTheAskedSizeUntilClosed) {
    ManualEventLoop loop(65'000);
    TestPatternSource source(loop, 31337, 5);
    Collector collector;
    ASSERT_TRUE(source.open(160, 120, collector.handler()));
    const auto pictures = collector.first(3);
    // The collector is declared after the source and so destroyed first. Closing before the
    // assertions, which may leave the test early, keeps pictures from reaching a dead collector.
    source.close();
    ASSERT_EQ(pictures.size(), 3u);
    // The loop's clock is not moved, so the first picture must carry 65'000 exactly.
    EXPECT_EQ(pictures[0], pattern(160, 120, 65'000, 31337));
    EXPECT_FALSE(source.open(0, 120, collector.handler()));
    EXPECT_FALSE(source.open(4000, 4000, collector.handler()));
}

TEST(AvVideoInput, LoopsAVideoFileScaledToTheAskedSize) {
    // Ten pictures of the pattern, encoded into a raw H.264 file.
    TempFolder folder;
    const auto path = folder.path() / "clip.h264";
    std::vector<Bytes> sources;
    {
        // The inner block ends the stream's life, so the file is flushed and closed before the
        // input opens it.
        VideoEncoder encoder(352, 288);
        std::ofstream file(path, std::ios::binary);
        Bytes out(kCompressedCapacity);
        for (std::uint32_t i = 0; i < 10; ++i) {
            // The drawn clock moves by 1000 ms per picture while the encoder is told 125 ms, so
            // pictures differ clearly and can be told apart after decoding.
            sources.push_back(pattern(352, 288, i * 1000, 5));
            std::size_t written = 0;
            bool key = false;
            ASSERT_TRUE(encoder.encode(sources.back(), i * 125, out, written, key));
            file.write(reinterpret_cast<const char*>(out.data()),
                       static_cast<std::streamsize>(written));
        }
    }
    auto input = AvVideoInput::file(path, false);
    Collector collector;
    ASSERT_TRUE(input->open(176, 144, collector.handler()));
    // 25 pictures from a file of ten mean two full passes and half of a third, so the jump back to
    // the start is crossed twice.
    const auto pictures = collector.first(25);
    input->close();
    ASSERT_EQ(pictures.size(), 25u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pictures[i].size(), rawPictureBytes(176, 144));
        // Each picture is the one of its place in the file, played again from the start.
        const Bytes expected = pattern(176, 144, static_cast<std::uint32_t>(i % 10) * 1000, 5);
        const Bytes other = pattern(176, 144, static_cast<std::uint32_t>((i + 5) % 10) * 1000, 5);
        // The limit is lower than for a plain encode because the file's pictures were also scaled
        // from 352x288, while the expected one is drawn directly at 176x144.
        EXPECT_GT(test::psnr(expected, pictures[i]), 22.0);
        EXPECT_GT(test::psnr(expected, pictures[i]), test::psnr(other, pictures[i]));
    }
}

TEST(AvVideoInput, OpensNothingThatIsNotThere) {
    Collector collector;
    EXPECT_FALSE(AvVideoInput::file("/nonexistent/clip.mp4")->open(176, 144, collector.handler()));
    EXPECT_FALSE(
        AvVideoInput::camera("/dev/nonexistent-video")->open(176, 144, collector.handler()));
    TempFolder folder;
    // This file exists, so open() has to fail on its content and not on a missing path.
    folder.writeFile("junk.mp4", "this is not a video at all");
    EXPECT_FALSE(
        AvVideoInput::file(folder.path() / "junk.mp4")->open(176, 144, collector.handler()));
}

}  // namespace
}  // namespace kiv
