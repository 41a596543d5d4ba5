/*
 * Tests the panel that shows one member's video and sound, with a loopback UDP socket in the
 * server's place and a manual event loop as its clock. start() leads to a receive request at that
 * socket, and stream() then hands picture fragments straight to the panel's channel, as if they
 * had arrived. The tests read the outcome from the display, the gauge and the transport. The last
 * argument of start() divides them: false for another member, true for the user's own panel, which
 * opens no transport.
 */
#include "app/TkivAVRecv.h"

#include <QApplication>
#include <QProgressBar>

#include <gtest/gtest.h>

#include "app/TVideoDisplay.h"
#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/app/GuiSupport.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/media/VideoStream.h"

namespace kiv {
namespace {

class AVPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApplication();
        panel_ = std::make_unique<TkivAVRecv>(loop_, std::string(deploy_defaults::kScrambleKey),
                                              TkivAudioRecv::SourceFactory{});
        panel_->init(std::string(KIV_PROGRAM_FOLDER) + "/Picture/", InMicType::PubMic);
    }

    // Routes `frames` pictures of the test pattern on `channel`, 125 ms apart, and lets the
    // cache release them.
    void stream(std::uint8_t channel, int frames) {
        // Each call starts a new picture stream, but clock_ runs on across calls.
        test::PatternStream camera(1, 10001);
        for (int i = 0; i < frames; ++i) {
            loop_.advance(125);
            for (const auto& f : test::cutFragments(camera.next(loop_.tick()), clock_))
                panel_->channel().route(channel, f);
        }
        // Virtual time has to pass the cache's delay before the last pictures come out. Processing
        // the Qt events afterwards lets queued work reach the widgets.
        loop_.advance(1100);
        QCoreApplication::processEvents();
    }

    ManualEventLoop loop_;
    std::uint32_t clock_ = 1;
    LoopbackUdp server_;
    // Declared last, so it is destroyed before the loop it was built with.
    std::unique_ptr<TkivAVRecv> panel_;
};

TEST_F(AVPanelTest, ShowsTheMembersPicturesFromChannelOneOnlyAndRegistersForHim) {
    panel_->start(10001, "房主老王", 1, server_.port(), loopbackAddress(), {}, false);
    EXPECT_TRUE(panel_->active());
    const auto request = server_.receive();
    ASSERT_TRUE(request);
    // The request is read back from its bytes, so the member's number is checked as the server
    // would see it.
    EXPECT_EQ(readReceiveRequest(request->bytes)->userId, 10001);

    // Eight pictures on channel 3 leave the display empty. The same number on channel 1 fills it,
    // so the channel alone makes the difference.
    stream(3, 8);
    EXPECT_FALSE(panel_->display().hasPicture());
    stream(1, 8);
    EXPECT_TRUE(panel_->display().hasPicture());
    EXPECT_EQ(panel_->panel().userId(), UserId{10001});

    // Levels of the member's sound move the panel's gauge.
    panel_->kivAudioRecv().reportLevel(60);
    EXPECT_EQ(panel_->gauge()->value(), 60);

    panel_->stop();
    EXPECT_FALSE(panel_->active());
    EXPECT_FALSE(panel_->channel().transport().running());
    EXPECT_FALSE(panel_->isShowing());
}

TEST_F(AVPanelTest, TheOwnPanelHasNoTransportAndTakesThePreview) {
    panel_->start(10001, "me", 1, server_.port(), loopbackAddress(), {}, true);
    EXPECT_TRUE(panel_->active());
    EXPECT_FALSE(panel_->channel().transport().running());
    // Waits 100 ms for a request that must not come.
    EXPECT_FALSE(server_.receive(100));
    EXPECT_TRUE(panel_->isShowing());
    panel_->pauseAll();
    EXPECT_FALSE(panel_->isShowing());
    // Resuming shows the preview again but must not start a transport, which the own panel never
    // had.
    panel_->resumeAll();
    EXPECT_TRUE(panel_->isShowing());
    EXPECT_FALSE(panel_->channel().transport().running());
}

}  // namespace
}  // namespace kiv
