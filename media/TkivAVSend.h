#pragma once

#include <cstdint>
#include <string>

#include "audio/TkivAudioSend.h"
#include "foundation/EventLoop.h"
#include "media/TkivVideoSend.h"
#include "media/kivMediaUdp.h"

namespace kiv {

class TkivAudioRecv;

// The room's one publisher: the own camera on channel 1 and the own microphone on channel 2,
// both through one registration with the media server. Holds its video side rather than
// being one, so that a caller cannot start or stop the camera behind the transport's back.
// Everything on the loop's thread; the channels' sends come from the capture threads.
class TkivAVSend {
public:
    static constexpr std::uint8_t kVideoChannel = 1;
    static constexpr std::uint8_t kAudioChannel = 2;

    TkivAVSend(EventLoop& loop, std::string scrambleKey, TkivAudioSend::InputFactory inputs,
               const VideoEncoderSettings& settings = {});
    ~TkivAVSend();
    TkivAVSend(const TkivAVSend&) = delete;
    TkivAVSend& operator=(const TkivAVSend&) = delete;

    // Registers first, so that the first pictures and chunks find the transport being set up
    // (it drops them until the server answers).
    void start(std::int32_t userId, std::string nickname, std::int32_t loginKey,
               std::int32_t deviceIndex, std::uint16_t serverPort, std::uint32_t serverAddress);
    // The capture sides close before the transport goes, so no send runs into a stopped one.
    void stop();
    bool running() const { return running_; }

    void enableMicrophone(bool on) { audio_.enableMicrophone(on); }
    void addPreviewPanel(VideoPreviewTarget& panel) { video_.addPreviewPanel(panel); }
    void removePreviewPanel(VideoPreviewTarget& panel) { video_.removePreviewPanel(panel); }
    void addLevelListener(TkivAudioRecv* listener) { audio_.addLevelListener(listener); }
    void removeLevelListener(TkivAudioRecv* listener) { audio_.removeLevelListener(listener); }

    // Take effect at the next start.
    void setVideoMode(std::uint8_t mode) { video_.setVideoMode(mode); }
    std::uint8_t videoMode() const { return video_.videoMode(); }
    void setCaptureFrameRate(std::int32_t framesPerSecond);
    void setCompressFrameRate(std::int32_t framesPerSecond);
    std::int32_t captureFrameRate() const { return captureFrameRate_; }
    std::int32_t compressFrameRate() const { return compressFrameRate_; }

    TkivVideoSend& video() { return video_; }
    TkivAudioSend& audio() { return audio_; }
    TkivSendUDP& transport() { return transport_; }

private:
    TkivSendUDP transport_;
    TkivVideoSend video_;
    TkivAudioSend audio_;
    std::int32_t captureFrameRate_ = 8;
    std::int32_t compressFrameRate_ = 8;
    bool running_ = false;
};

}  // namespace kiv
