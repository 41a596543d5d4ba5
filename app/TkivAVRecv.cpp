/*
 * Connects the video panel window to an AVReceiveChannel in both directions. Calls on TkivAVRecv
 * go straight to the channel, and what the channel asks of the picture side comes back through
 * PanelSide into the TkivVideoRecv part of the same object. The adapter must therefore exist
 * before the channel and outlast it.
 */
#include "app/TkivAVRecv.h"

namespace kiv {

// The window's own calls, reached through the base so that this class's channel-level
// start, stop and pause do not answer for them.
class TkivAVRecv::PanelSide final : public AVVideoPanel {
public:
    // These names are not virtual in TkivVideoRecv, so a call through the base reference stays in
    // the base. Were stop virtual, stopPanel would land in TkivAVRecv::stop and go round to the
    // channel again.
    explicit PanelSide(TkivVideoRecv& window) : window_(window) {}

    void initPanel(const std::string& resourcePath, InMicType micType) override {
        window_.init(resourcePath, micType);
    }
    void startPanel(UserId user, const std::string& nickname, std::uint16_t port,
                    const std::string& address, VideoRecvPanel::Rights rights,
                    bool local) override {
        window_.start(user, nickname, port, address, rights, local);
    }
    void stopPanel() override { window_.stop(); }
    void pausePanel() override { window_.pause(); }
    void resumePanel() override { window_.resume(); }
    void releasePanel() override { window_.release(); }
    void setPanelVolume(int volume) override { window_.setVolume(volume); }
    void fragmentIn(std::span<const std::uint8_t> fragment) override {
        window_.fragmentIn(fragment);
    }

private:
    TkivVideoRecv& window_;
};

// The order of the members matters: the channel's initialiser dereferences panelSide_, so
// panelSide_ has to be declared first. The base window is already complete by then, which lets
// PanelSide bind to it.
TkivAVRecv::TkivAVRecv(EventLoop& loop, std::string scrambleKey,
                       TkivAudioRecv::SourceFactory sources, QWidget* parent)
    : TkivVideoRecv(loop, parent),
      panelSide_(std::make_unique<PanelSide>(*this)),
      channel_(std::make_unique<AVReceiveChannel>(loop, *panelSide_, std::move(scrambleKey),
                                                  std::move(sources))) {}

TkivAVRecv::~TkivAVRecv() {
    // The transport goes before the window it feeds.
    channel_.reset();
}

void TkivAVRecv::init(const std::string& resourcePath, InMicType micType) {
    channel_->init(resourcePath, micType);
}

void TkivAVRecv::start(std::int32_t userId, const std::string& nickname, std::int32_t loginKey,
                       std::uint16_t serverPort, std::uint32_t serverAddress,
                       VideoRecvPanel::Rights rights, bool local) {
    channel_->start(userId, nickname, loginKey, serverPort, serverAddress, rights, local);
}

void TkivAVRecv::stop() {
    channel_->stop();
}

void TkivAVRecv::pauseAll() {
    channel_->pauseAll();
}

void TkivAVRecv::resumeAll() {
    channel_->resumeAll();
}

void TkivAVRecv::pauseVideo() {
    channel_->pauseVideo();
}

void TkivAVRecv::resumeVideo() {
    channel_->resumeVideo();
}

void TkivAVRecv::mute() {
    channel_->mute();
}

void TkivAVRecv::unmute() {
    channel_->unmute();
}

void TkivAVRecv::release() {
    channel_->release();
}

}  // namespace kiv
