/*
 * Runs the publishing path from camera to wire. A hand-driven camera pushes raw frames into the
 * sender's capture form; the sender compresses each one, shows the compressed frame to its preview
 * panels, then cuts it and hands the stamped fragments to a callback. Mode and rates are set
 * before start, which opens the camera, and stop shuts down camera and compressor together. The
 * last test reads the camera index from a settings file.
 */
#include "media/TkivVideoSend.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/foundation/TempFolder.h"
#include "tests/media/H264TestDecoder.h"
#include "tests/media/ManualVideoSource.h"
#include "tests/media/VideoFrames.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What leaves the publisher, in order: previews ('p') and fragments ('f').
struct Recorder : VideoPreviewTarget {
    // Optional: when set, it points at a list shared with the fragment callback, so that both
    // kinds of output land in one sequence.
    std::vector<char>* order = nullptr;
    std::vector<Bytes> frames;
    void decodeNow(std::span<const std::uint8_t> frame) override {
        // The span is just a view of the sender's bytes, so the frame is copied to outlive the
        // call.
        frames.emplace_back(frame.begin(), frame.end());
        if (order != nullptr) order->push_back('p');
    }
};

// The order of the members matters: the sender is built on the loop and the camera on the sender's
// capture form, so each must be declared after what it uses. The callback keeps this and the
// preview keeps the address of order, so an object must not be copied or moved once built.
struct Publisher {
    explicit Publisher(Tick start = 10'000) : loop(start), send(loop), camera(send.captureForm()) {
        send.setFragmentEvent([this](std::span<const std::uint8_t> f) {
            fragments.emplace_back(f.begin(), f.end());
            order.push_back('f');
        });
        preview.order = &order;
        send.addPreviewPanel(preview);
        // As the room publishes.
        send.setVideoMode(kVm176);
        send.setCaptureFrameRate(8);
        // At 100 the compressor needs a gap of just 10 ms, far below the 125 ms between camera
        // frames, so the capture rate sets the pace and no pushed frame is dropped here.
        send.setCompressFrameRate(100);
    }

    ManualEventLoop loop;
    TkivVideoSend send;
    test::ManualCamera camera;
    Recorder preview;
    std::vector<Bytes> fragments;
    std::vector<char> order;
};

TEST(TkivVideoSend, PreviewsEachFrameThenSendsItCutAndStampedWithTheStreamClock) {
    Publisher p;
    p.send.start(0, "0", p.camera.index(), 5000, 0x0100007F);
    ASSERT_TRUE(p.send.running());
    ASSERT_TRUE(p.camera.state().open);
    EXPECT_EQ(p.camera.state().width, 176);

    std::size_t fragmentsBefore = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        p.loop.advance(125);
        // Cleared for each push, so the list holds the output of this one frame.
        p.order.clear();
        ASSERT_TRUE(p.camera.push(p.loop.tick()));
        ASSERT_EQ(p.preview.frames.size(), static_cast<std::size_t>(i + 1));
        const Bytes& frame = p.preview.frames.back();
        const auto header = *readVideoFrameHeader(frame);
        EXPECT_EQ(header.frameNumber, i);
        EXPECT_EQ(header.flags, i == 0 || i == 16 ? 130 : 2);

        // The preview comes first, then every fragment of the frame, which glue back into it.
        const std::size_t count = (frame.size() - 37 + 999) / 1000;
        // The count is the data size over 1000, rounded up: 2500 bytes give 3499 / 1000 = 3 and
        // 2000 give 2999 / 1000 = 2.
        ASSERT_EQ(p.fragments.size(), fragmentsBefore + count);
        EXPECT_EQ(p.order.front(), 'p');
        EXPECT_EQ(p.order.size(), count + 1);
        Bytes glued;
        for (std::size_t k = fragmentsBefore; k < p.fragments.size(); ++k) {
            const auto fragment = *readVideoFragment(p.fragments[k]);
            // The stream clock: the tick of the cut, one more for each fragment cut in the
            // same millisecond.
            EXPECT_EQ(fragment.header.timestamp, p.loop.tick() + (k - fragmentsBefore));
            EXPECT_EQ(fragment.header.frameNumber, i);
            EXPECT_EQ(fragment.header.flags, header.flags);
            EXPECT_EQ(fragment.header.dataLength, header.dataLength);
            glued.insert(glued.end(), fragment.data.begin(), fragment.data.end());
        }
        EXPECT_TRUE(std::equal(glued.begin(), glued.end(), frame.begin() + 37, frame.end()));
        fragmentsBefore = p.fragments.size();
    }
}

TEST(TkivVideoSend, StampsFragmentsStrictlyIncreasingEvenWhenFramesComeWithinOneTick) {
    Publisher p;
    p.send.setCaptureFrameRate(1000);
    p.send.setCompressFrameRate(1000);
    p.send.start(0, "0", p.camera.index(), 5000, 0x0100007F);
    p.loop.advance(1);
    // Frames come 1 ms apart, but a frame cut into three uses up three stamps. If one at 10001
    // takes 10001 to 10003, the next, cut at 10002, cannot use the tick and has to go on after
    // 10003.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(p.camera.push(p.loop.tick()));
        p.loop.advance(1);
    }
    ASSERT_EQ(p.preview.frames.size(), 6u);
    // More fragments than frames means at least one frame was cut into several; otherwise the
    // stamps would never run ahead of the clock and the loop below would prove little.
    ASSERT_GT(p.fragments.size(), 6u);
    for (std::size_t k = 1; k < p.fragments.size(); ++k) {
        EXPECT_GT(tickDiff(readVideoFrameHeader(p.fragments[k])->timestamp,
                           readVideoFrameHeader(p.fragments[k - 1])->timestamp),
                  0)
            << k;
    }
}

TEST(TkivVideoSend, ThePreviewDecodesToWhatTheCameraSaw) {
    Publisher p;
    p.send.start(0, "0", p.camera.index(), 5000, 0x0100007F);
    p.loop.advance(125);
    ASSERT_TRUE(p.camera.push(p.loop.tick()));
    ASSERT_EQ(p.preview.frames.size(), 1u);
    // A fresh decoder is enough, because the first frame after start is a key frame.
    test::H264TestDecoder decoder;
    const auto picture = decoder.decode(std::span(p.preview.frames[0]).subspan(37));
    EXPECT_GT(test::psnr(p.camera.lastPixels(), picture), 30.0);
}

TEST(TkivVideoSend, StopsEverythingAtStopAndListsAPreviewPanelOnce) {
    Publisher p;
    // The constructor has already added this panel. Adding it again must not list it twice, so one
    // push gives one preview.
    p.send.addPreviewPanel(p.preview);
    p.send.start(0, "0", p.camera.index(), 5000, 0x0100007F);
    p.loop.advance(125);
    ASSERT_TRUE(p.camera.push(p.loop.tick()));
    EXPECT_EQ(p.preview.frames.size(), 1u);

    p.send.removePreviewPanel(p.preview);
    // Removing a panel that is no longer listed has no effect.
    p.send.removePreviewPanel(p.preview);
    p.loop.advance(125);
    const std::size_t fragments = p.fragments.size();
    ASSERT_TRUE(p.camera.push(p.loop.tick()));
    EXPECT_EQ(p.preview.frames.size(), 1u);
    // Sending does not depend on a preview: fragments go on with no panel left.
    EXPECT_GT(p.fragments.size(), fragments);

    p.send.stop();
    EXPECT_FALSE(p.send.running());
    EXPECT_FALSE(p.camera.state().open);
    EXPECT_FALSE(p.send.compressor().running());
    const std::size_t atStop = p.fragments.size();
    p.loop.advance(125);
    EXPECT_FALSE(p.camera.push(p.loop.tick()));
    // The closed camera delivers nothing, so a frame is handed straight to the sender to show that
    // it ignores raw frames after stop as well.
    p.send.onRawFrame(test::rawFrame(kVm176, p.loop.tick()));
    EXPECT_EQ(p.fragments.size(), atStop);
    EXPECT_EQ(p.preview.frames.size(), 1u);
}

TEST(TkivVideoSend, ANewModeTakesEffectAtTheNextStartWithFrameNumbersFromZero) {
    Publisher p;
    p.send.start(0, "0", p.camera.index(), 5000, 0x0100007F);
    for (int i = 0; i < 3; ++i) {
        p.loop.advance(125);
        ASSERT_TRUE(p.camera.push(p.loop.tick()));
    }
    // The running capture keeps its size; the new mode is picked up when start opens the camera
    // again.
    p.send.setVideoMode(kVm352);
    EXPECT_EQ(p.camera.state().width, 176);
    p.send.stop();
    p.send.start(0, "0", p.camera.index(), 5000, 0x0100007F);
    EXPECT_EQ(p.camera.state().width, 352);
    p.loop.advance(125);
    ASSERT_TRUE(p.camera.push(p.loop.tick()));
    const auto header = *readVideoFrameHeader(p.preview.frames.back());
    // Three frames were sent before the restart, yet numbering begins at 0 again, with a key
    // frame, so the new stream can be decoded without the old one.
    EXPECT_EQ(header.frameNumber, 0);
    EXPECT_EQ(header.flags, 130);
    EXPECT_EQ(header.width, 352);
    EXPECT_EQ(header.videoMode, kVm352);
}

TEST(TkivVideoSend, ADeviceIndexPastTheListSendsNoVideo) {
    Publisher p;
    // One past the camera's index names no device. The sender still counts as running, but nothing
    // is captured and no fragment leaves.
    p.send.start(0, "0", p.camera.index() + 1, 5000, 0x0100007F);
    EXPECT_TRUE(p.send.running());
    EXPECT_FALSE(p.send.captureForm().capturing());
    EXPECT_FALSE(p.camera.state().open);
    p.loop.advance(1000);
    EXPECT_FALSE(p.camera.push(p.loop.tick()));
    EXPECT_TRUE(p.fragments.empty());
}

TEST(TkivVideoSend, ReadsTheCameraIndexFromTheSettingsBesideTheProgram) {
    struct Case {
        const char* file;  // nullptr: no file
        std::int32_t index;
    };
    // A missing file, a missing key, a value that is not a number and a key in another section
    // each fall back to 0. Section and key match in either letter case, and a negative number is
    // returned as it stands, so callers must be ready for -1.
    for (const Case c :
         {Case{nullptr, 0}, Case{"[AVSet]\r\nVideoDrvIndex=2\r\n", 2},
          Case{"[AVSet]\r\nAudioDrvIndex=3\r\n", 0}, Case{"[AVSet]\r\nVideoDrvIndex=camera\r\n", 0},
          Case{"[Other]\r\nVideoDrvIndex=4\r\n", 0}, Case{"[avset]\r\nvideodrvindex=-1\r\n", -1}}) {
        SCOPED_TRACE(c.file == nullptr ? "none" : c.file);
        TempFolder folder;
        if (c.file != nullptr) folder.writeFile("AVSet.ini", c.file);
        EXPECT_EQ(videoDeviceIndexSetting(folder.path()), c.index);
    }
}

}  // namespace
}  // namespace kiv
