#include "media/TkivAVSend.h"

namespace kiv {

TkivAVSend::TkivAVSend(EventLoop& loop, std::string scrambleKey, TkivAudioSend::InputFactory inputs,
                       const VideoEncoderSettings& settings)
    : transport_(loop, std::move(scrambleKey)),
      video_(loop, settings),
      audio_(loop, std::move(inputs)) {
    video_.setVideoMode(kVm352);
    video_.setCaptureFrameRate(captureFrameRate_);
    video_.setCompressFrameRate(compressFrameRate_);
    video_.setFragmentEvent([this](std::span<const std::uint8_t> fragment) {
        transport_.send(kVideoChannel, fragment);
    });
    audio_.setPacketEvent(
        [this](std::span<const std::uint8_t> packet) { transport_.send(kAudioChannel, packet); });
}

TkivAVSend::~TkivAVSend() {
    stop();
}

void TkivAVSend::setCaptureFrameRate(std::int32_t framesPerSecond) {
    captureFrameRate_ = framesPerSecond;
    video_.setCaptureFrameRate(framesPerSecond);
}

void TkivAVSend::setCompressFrameRate(std::int32_t framesPerSecond) {
    compressFrameRate_ = framesPerSecond;
    video_.setCompressFrameRate(framesPerSecond);
}

void TkivAVSend::start(std::int32_t userId, std::string nickname, std::int32_t loginKey,
                       std::int32_t deviceIndex, std::uint16_t serverPort,
                       std::uint32_t serverAddress) {
    if (running_) stop();
    transport_.start(userId, nickname, loginKey, serverPort, serverAddress);
    video_.start(userId, nickname, deviceIndex, serverPort, serverAddress);
    audio_.start(userId, std::move(nickname), serverPort, serverAddress);
    running_ = true;
}

void TkivAVSend::stop() {
    running_ = false;
    audio_.stop();
    video_.stop();
    transport_.stop();
}

}  // namespace kiv
