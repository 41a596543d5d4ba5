#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/EventLoop.h"
#include "media/VideoModes.h"
#include "media/VideoSource.h"

namespace kiv {

struct VideoDevice {
    std::string name;
    std::function<std::unique_ptr<VideoSource>()> make;
};

// The capture side of publishing, without a window: opens the chosen picture source at the
// mode's size, drops pictures beyond the capture rate before any copy, and hands on each
// picture taken as a raw frame (frame header, then the pixels) built in one buffer made with
// the form. Set-up, open and close on the loop's thread; frames come on the source's thread.
class TVideoCaptureForm {
public:
    // Called on the source's thread; the frame is valid during the call only.
    using FrameCallback = std::function<void(std::span<const std::uint8_t> frame)>;

    explicit TVideoCaptureForm(EventLoop& loop);
    ~TVideoCaptureForm();
    TVideoCaptureForm(const TVideoCaptureForm&) = delete;
    TVideoCaptureForm& operator=(const TVideoCaptureForm&) = delete;

    // The device list: the system's cameras, then the test pattern, then the video file when
    // one is set, then the devices added. Built again at every open.
    void refreshDevices();
    const std::vector<VideoDevice>& devices() const { return devices_; }
    std::int32_t deviceCount() const { return static_cast<std::int32_t>(devices_.size()); }
    // Listed after the others from now on.
    void addDevice(VideoDevice device);
    // The file the file source loops; none: no file source listed.
    void setVideoFile(std::filesystem::path path) { videoFile_ = std::move(path); }
    // The id the test pattern shows.
    void setMemberId(std::int32_t memberId) { memberId_ = memberId; }

    // -1: none.
    void setDeviceIndex(std::int32_t index) { deviceIndex_ = index; }
    std::int32_t deviceIndex() const { return deviceIndex_; }
    // A number outside the mode table is ignored.
    void setVideoMode(std::uint8_t mode);
    std::uint8_t videoMode() const { return mode_; }
    // Pictures a second at most; below 1 counts as 1.
    void setFrameRate(std::int32_t framesPerSecond);
    void setFrameCallback(FrameCallback callback) { callback_ = std::move(callback); }

    // False, with nothing flowing, for an index outside the list or a source that refuses the
    // mode's size.
    bool open();
    // After it returns no frame callback runs.
    void close();
    bool capturing() const { return capturing_; }

    // The grabber: each picture of the open source, width x height x 3 bytes.
    void grab(std::span<const std::uint8_t> pixels);

private:
    EventLoop& loop_;
    std::vector<VideoDevice> devices_;
    std::vector<VideoDevice> added_;
    std::filesystem::path videoFile_;
    std::int32_t memberId_ = 0;
    std::int32_t deviceIndex_ = -1;
    std::uint8_t mode_ = kVm352;
    std::int32_t width_ = 352;
    std::int32_t height_ = 288;
    std::atomic<std::int32_t> frameRate_{8};
    FrameCallback callback_;
    std::unique_ptr<VideoSource> source_;
    std::atomic<bool> capturing_{false};
    Tick lastFrameTick_ = 0;           // the source's thread once open
    std::vector<std::uint8_t> frame_;  // header + the largest picture
};

}  // namespace kiv
