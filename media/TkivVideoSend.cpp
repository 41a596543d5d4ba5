#include "media/TkivVideoSend.h"

#include <algorithm>

#include "foundation/IniFile.h"
#include "protocol/MediaMessages.h"

namespace kiv {

TkivVideoSend::TkivVideoSend(EventLoop& loop, const VideoEncoderSettings& settings)
    : loop_(loop), compress_(loop, settings), capture_(loop) {
    capture_.setFrameCallback([this](std::span<const std::uint8_t> frame) { onRawFrame(frame); });
}

TkivVideoSend::~TkivVideoSend() {
    stop();
}

void TkivVideoSend::setVideoMode(std::uint8_t mode) {
    if (videoModeSize(mode)) mode_ = mode;
}

void TkivVideoSend::setCaptureFrameRate(std::int32_t framesPerSecond) {
    capture_.setFrameRate(framesPerSecond);
}

void TkivVideoSend::setCompressFrameRate(std::int32_t framesPerSecond) {
    compress_.setFrameRate(framesPerSecond);
}

void TkivVideoSend::start(std::int32_t userId, std::string nickname, std::int32_t deviceIndex,
                          std::uint16_t serverPort, std::uint32_t serverAddress) {
    stop();
    userId_ = userId;
    nickname_ = std::move(nickname);
    serverPort_ = serverPort;
    serverAddress_ = serverAddress;
    split_ = std::make_unique<TVideoSplitPackage>();
    clock_ = std::make_unique<TGetTick>(loop_);
    compress_.setVideoMode(mode_);
    compress_.start();
    capture_.setVideoMode(mode_);
    capture_.setMemberId(memberIdSet_ ? memberId_ : userId);
    capture_.setDeviceIndex(deviceIndex);
    running_ = true;
    capture_.open();
}

void TkivVideoSend::stop() {
    running_ = false;
    capture_.close();
    split_.reset();
    clock_.reset();
    compress_.stop();
}

void TkivVideoSend::addPreviewPanel(VideoPreviewTarget& panel) {
    std::lock_guard lock(previewMutex_);
    if (std::find(previews_.begin(), previews_.end(), &panel) == previews_.end()) {
        previews_.push_back(&panel);
    }
}

void TkivVideoSend::removePreviewPanel(VideoPreviewTarget& panel) {
    std::lock_guard lock(previewMutex_);
    const auto at = std::find(previews_.begin(), previews_.end(), &panel);
    if (at != previews_.end()) previews_.erase(at);
}

void TkivVideoSend::onRawFrame(std::span<const std::uint8_t> rawFrame) {
    if (!running_ || split_ == nullptr) return;
    const auto compressed = compress_.compress(rawFrame);
    if (compressed.empty()) return;
    {
        std::lock_guard lock(previewMutex_);
        for (VideoPreviewTarget* panel : previews_) panel->decodeNow(compressed);
    }
    for (std::size_t k = 0;; ++k) {
        const auto fragment = split_->cut(compressed, k);
        if (!fragment) break;
        auto header = readVideoFrameHeader(fragment->bytes);
        header->timestamp = clock_->next();
        writeVideoFrameHeader(fragment->bytes, *header);
        if (fragmentEvent_) fragmentEvent_(fragment->bytes);
        if (!fragment->more) break;
    }
}

std::int32_t videoDeviceIndexSetting(const std::filesystem::path& folder) {
    try {
        return IniFile::load(folder / "AVSet.ini").readInt("AVSet", "VideoDrvIndex", 0);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace kiv
