/*
 * Tests the form that takes pictures from a video source, limits their rate and wraps them as raw
 * frames with a header. ManualCamera appears as one of the form's devices, and the mode, rate and
 * device index are set before open starts it. Each push then passes through the form, which drops
 * the picture or hands a frame to the callback before push returns. The loop's clock supplies both
 * the rate limit and the timestamps, so the tests advance it before they push.
 */
#include "media/TVideoCaptureForm.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ManualEventLoop.h"
#include "media/AvVideoInput.h"
#include "protocol/MediaMessages.h"
#include "tests/media/ManualVideoSource.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Taken {
    Tick at;
    Bytes frame;
};

TEST(TVideoCaptureForm, TakesAPictureOnlyWhenTheRateAllowsIt) {
    struct Case {
        std::int32_t rate;
        std::vector<std::uint32_t> offsets;  // ms after the open, one picture each
        std::vector<bool> taken;
    };
    // The interval runs from the last picture taken, not along a fixed grid. After 400 the next is
    // due at 525, so 520 is dropped, though a grid of 125 ms would have passed it at 500. At 30 a
    // second, 67 is 33 ms after 34 and too early, 68 is not.
    const std::vector<Case> cases{
        // 125 ms at 8 a second, counted from the last picture taken (the open counts as one).
        {8,
         {100, 124, 125, 200, 249, 250, 251, 400, 520, 525},
         {false, false, true, false, false, true, false, true, false, true}},
        // 1000 / 30 is 33.3 ms: 33 is still too early, 34 is not.
        {30, {33, 34, 67, 68, 102}, {false, true, false, true, true}},
        {1, {999, 1000, 1999, 2000}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // A start other than 0 shows that frames carry the loop's time and not the offset since
        // the open.
        ManualEventLoop loop(50'000);
        TVideoCaptureForm form(loop);
        test::ManualCamera camera(form);
        std::vector<Tick> takenAt;
        form.setFrameCallback([&](std::span<const std::uint8_t> frame) {
            takenAt.push_back(readVideoFrameHeader(frame)->timestamp);
        });
        form.setVideoMode(kVm176);
        form.setFrameRate(c.rate);
        form.setDeviceIndex(camera.index());
        ASSERT_TRUE(form.open());
        std::vector<Tick> expected;
        std::uint32_t at = 0;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            // Offsets count from the open, so the clock moves by the difference.
            loop.advance(c.offsets[i] - at);
            at = c.offsets[i];
            // push succeeds for a dropped picture too, so takenAt alone tells which ones were
            // taken.
            ASSERT_TRUE(camera.push(at));
            if (c.taken[i]) expected.push_back(50'000 + at);
        }
        EXPECT_EQ(takenAt, expected);
    }
}

TEST(TVideoCaptureForm, BuildsTheRawFrameInTheModesSize) {
    for (const std::uint8_t mode : {kVm160, kVm176, kVm640}) {
        SCOPED_TRACE(int(mode));
        ManualEventLoop loop(7000);
        TVideoCaptureForm form(loop);
        test::ManualCamera camera(form);
        Bytes frame;
        form.setFrameCallback(
            [&](std::span<const std::uint8_t> f) { frame.assign(f.begin(), f.end()); });
        form.setVideoMode(mode);
        form.setDeviceIndex(camera.index());
        ASSERT_TRUE(form.open());
        const VideoSize size = *videoModeSize(mode);
        // open passes the mode's size on to the source.
        EXPECT_EQ(camera.state().width, size.width);
        EXPECT_EQ(camera.state().height, size.height);
        // The open counts as a picture, so one pushed at once would be dropped. No rate is set
        // here, and the default lets one through after 125 ms.
        loop.advance(125);
        ASSERT_TRUE(camera.push(1));
        ASSERT_EQ(frame.size(), video_header::kBytes + rawPictureBytes(size.width, size.height));
        const auto header = *readVideoFrameHeader(frame);
        EXPECT_EQ(header.type, 9991);
        EXPECT_EQ(header.frameNumber, 0);
        EXPECT_EQ(header.videoMode, mode);
        EXPECT_EQ(header.width, size.width);
        EXPECT_EQ(header.height, size.height);
        EXPECT_EQ(header.bitsPerPixel, 24);
        EXPECT_EQ(header.timestamp, 7125u);
        // Flags of 0 and a fragment length of 0 mark a raw frame that has been neither compressed
        // nor cut.
        EXPECT_EQ(header.flags, 0);
        EXPECT_EQ(header.dataLength, static_cast<std::int32_t>(frame.size() - 37));
        EXPECT_EQ(header.fragmentLength, 0);
        EXPECT_TRUE(std::equal(frame.begin() + 37, frame.end(), camera.lastPixels().begin()));
    }
}

TEST(TVideoCaptureForm, OpensNothingForAnIndexOutsideTheListOrARefusedSize) {
    ManualEventLoop loop;
    TVideoCaptureForm form(loop);
    test::ManualCamera camera(form);
    int frames = 0;
    form.setFrameCallback([&](std::span<const std::uint8_t>) { ++frames; });
    // Below the list, just past its end and far past it. The camera must stay closed, so no other
    // device is opened in place of a bad index.
    for (const std::int32_t index : {-1, camera.index() + 1, camera.index() + 100}) {
        SCOPED_TRACE(index);
        form.setDeviceIndex(index);
        EXPECT_FALSE(form.open());
        EXPECT_FALSE(form.capturing());
        EXPECT_FALSE(camera.state().open);
    }
    // Now the index is good but the source declines, and the form must not count itself as
    // capturing.
    camera.state().refuse = true;
    form.setDeviceIndex(camera.index());
    EXPECT_FALSE(form.open());
    EXPECT_FALSE(form.capturing());
    EXPECT_EQ(frames, 0);
}

TEST(TVideoCaptureForm, StopsHandingOnPicturesWhenClosed) {
    ManualEventLoop loop;
    TVideoCaptureForm form(loop);
    test::ManualCamera camera(form);
    int frames = 0;
    form.setFrameCallback([&](std::span<const std::uint8_t>) { ++frames; });
    form.setDeviceIndex(camera.index());
    ASSERT_TRUE(form.open());
    loop.advance(200);
    ASSERT_TRUE(camera.push(0));
    EXPECT_EQ(frames, 1);
    form.close();
    EXPECT_FALSE(form.capturing());
    EXPECT_FALSE(camera.state().open);
    // A picture the source was already handing over when it closed goes nowhere.
    loop.advance(200);
    // Calls grab directly, as a source caught in the middle of closing would. The 200 ms just
    // passed satisfy the rate limit, so it is the closed state that holds the picture back.
    form.grab(camera.lastPixels());
    EXPECT_EQ(frames, 1);
}

TEST(TVideoCaptureForm, ListsTheCamerasThenTheTestPatternThenTheFile) {
    ManualEventLoop loop;
    TVideoCaptureForm form(loop);
    // The cameras differ from machine to machine, so the expected counts and positions build on
    // this list.
    const auto cameras = AvVideoInput::listCameras();
    form.refreshDevices();
    ASSERT_EQ(form.deviceCount(), static_cast<std::int32_t>(cameras.size()) + 1);
    EXPECT_EQ(form.devices().back().name, "Test pattern");
    form.setVideoFile("/somewhere/clip.mp4");
    form.refreshDevices();
    ASSERT_EQ(form.deviceCount(), static_cast<std::int32_t>(cameras.size()) + 2);
    EXPECT_EQ(form.devices()[cameras.size()].name, "Test pattern");
    // The file comes after the pattern and shows the last part of its path as its name.
    EXPECT_EQ(form.devices().back().name, "clip.mp4");
    // A file that is not there is listed but does not open.
    form.setDeviceIndex(form.deviceCount() - 1);
    EXPECT_FALSE(form.open());
}

}  // namespace
}  // namespace kiv
