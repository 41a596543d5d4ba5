#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/GetTick.h"
#include "media/TVideoCaptureForm.h"
#include "media/TVideoCompress.h"
#include "media/TVideoSplitPackage.h"
#include "media/VideoModes.h"

namespace kiv {

// What a preview panel offers the publisher: each compressed frame, at once, to be decoded
// and shown as the others will see it. Called on the capture thread.
class VideoPreviewTarget {
public:
    virtual ~VideoPreviewTarget() = default;
    virtual void decodeNow(std::span<const std::uint8_t> compressedFrame) = 0;
};

// The camera side of publishing: capture, compression, the own preview, and the fragments
// stamped with the stream clock, ready for the video channel. Set-up, start and stop on the
// loop's thread; frames, previews and fragments on the capture thread.
class TkivVideoSend {
public:
    // Called on the capture thread; the fragment is valid during the call only.
    using FragmentHandler = std::function<void(std::span<const std::uint8_t> fragment)>;

    explicit TkivVideoSend(EventLoop& loop, const VideoEncoderSettings& settings = {});
    ~TkivVideoSend();
    TkivVideoSend(const TkivVideoSend&) = delete;
    TkivVideoSend& operator=(const TkivVideoSend&) = delete;

    // Take effect at the next start. A mode outside the table is ignored.
    void setVideoMode(std::uint8_t mode);
    std::uint8_t videoMode() const { return mode_; }
    void setCaptureFrameRate(std::int32_t framesPerSecond);
    void setCompressFrameRate(std::int32_t framesPerSecond);

    // The id the test pattern shows; when not set, the user id given to start.
    void setMemberId(std::int32_t memberId) { memberId_ = memberId; }

    // `deviceIndex` into the capture form's list; outside it nothing is captured and only the
    // other media of the publisher flow.
    void start(std::int32_t userId, std::string nickname, std::int32_t deviceIndex,
               std::uint16_t serverPort, std::uint32_t serverAddress);
    // After it returns no preview or fragment call runs.
    void stop();
    bool running() const { return running_; }

    // Listed once; after remove returns it is not called again.
    void addPreviewPanel(VideoPreviewTarget& panel);
    void removePreviewPanel(VideoPreviewTarget& panel);
    void setFragmentEvent(FragmentHandler handler) { fragmentEvent_ = std::move(handler); }

    TVideoCaptureForm& captureForm() { return capture_; }
    TVideoCompress& compressor() { return compress_; }

    // Each raw frame of the capture form (header, then pixels).
    void onRawFrame(std::span<const std::uint8_t> rawFrame);

private:
    EventLoop& loop_;
    std::uint8_t mode_ = kVm352;
    std::int32_t memberId_ = 0;
    bool memberIdSet_ = false;
    std::int32_t userId_ = 0;
    std::string nickname_;  // kept for the owner
    std::uint16_t serverPort_ = 0;
    std::uint32_t serverAddress_ = 0;
    TVideoCompress compress_;
    TVideoCaptureForm capture_;
    // Made at start, freed at stop, used on the capture thread in between.
    std::unique_ptr<TVideoSplitPackage> split_;
    std::unique_ptr<TGetTick> clock_;
    std::mutex previewMutex_;
    std::vector<VideoPreviewTarget*> previews_;  // guarded by previewMutex_
    FragmentHandler fragmentEvent_;
    std::atomic<bool> running_{false};
};

// The camera to publish with: VideoDrvIndex of section AVSet in AVSet.ini in `folder` (the
// program's), 0 when the file or the key is missing.
std::int32_t videoDeviceIndexSetting(const std::filesystem::path& folder);

}  // namespace kiv
