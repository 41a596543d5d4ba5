#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/TkivVideoRecv.h"
#include "audio/TkivAudioRecv.h"
#include "media/AVReceiveChannel.h"

namespace kiv {

// A member's panel with his sound: the video panel window, bound with an audio receiver to
// one transport connection. The binding is the channel's; this window only lends it its
// picture side.
class TkivAVRecv : public TkivVideoRecv {
    Q_OBJECT

public:
    TkivAVRecv(EventLoop& loop, std::string scrambleKey, TkivAudioRecv::SourceFactory sources,
               QWidget* parent = nullptr);
    ~TkivAVRecv() override;

    void init(const std::string& resourcePath, InMicType micType);
    void start(std::int32_t userId, const std::string& nickname, std::int32_t loginKey,
               std::uint16_t serverPort, std::uint32_t serverAddress, VideoRecvPanel::Rights rights,
               bool local);
    void stop();
    void pauseAll();
    void resumeAll();
    void pauseVideo();
    void resumeVideo();
    void mute();
    void unmute();
    void release();

    bool active() const { return channel_->active(); }
    TkivVideoRecv& kivVideoRecv() { return *this; }
    TkivAudioRecv& kivAudioRecv() { return channel_->audio(); }
    AVReceiveChannel& channel() { return *channel_; }

private:
    class PanelSide;

    std::unique_ptr<PanelSide> panelSide_;
    std::unique_ptr<AVReceiveChannel> channel_;
};

}  // namespace kiv
