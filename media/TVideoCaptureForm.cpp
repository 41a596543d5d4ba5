/*
 * Lists picture sources, opens the chosen one and wraps its pictures in raw frame headers. open
 * rebuilds the list first, so the index refers to the fresh one; the source then calls grab, which
 * thins pictures to the frame rate and builds each frame in frame_. capturing_ is the switch
 * between the two threads: grab drops what comes while it is false.
 */
#include "media/TVideoCaptureForm.h"

#include <cstring>

#include "media/AvVideoInput.h"
#include "media/TestPatternSource.h"
#include "protocol/MediaMessages.h"

namespace kiv {

TVideoCaptureForm::TVideoCaptureForm(EventLoop& loop)
    : loop_(loop), frame_(video_header::kBytes + kMaxRawPictureBytes) {}

TVideoCaptureForm::~TVideoCaptureForm() {
    close();
}

void TVideoCaptureForm::refreshDevices() {
    devices_.clear();
    for (const AvVideoInput::Camera& camera : AvVideoInput::listCameras()) {
        devices_.push_back({camera.description, [device = camera.device] {
                                return std::unique_ptr<VideoSource>(AvVideoInput::camera(device));
                            }});
    }
    // The id is copied when the list is built, so setMemberId shows from the next refresh; the
    // captured this ties the entry to the form's lifetime.
    devices_.push_back({"Test pattern", [this, id = memberId_] {
                            return std::unique_ptr<VideoSource>(
                                std::make_unique<TestPatternSource>(loop_, id));
                        }});
    if (!videoFile_.empty()) {
        devices_.push_back({videoFile_.filename().string(), [path = videoFile_] {
                                return std::unique_ptr<VideoSource>(AvVideoInput::file(path));
                            }});
    }
    // Setting a video file moves each added device one index on.
    devices_.insert(devices_.end(), added_.begin(), added_.end());
}

void TVideoCaptureForm::addDevice(VideoDevice device) {
    added_.push_back(std::move(device));
}

// After a change of size, grab refuses the open source's pictures until the form is opened again.
void TVideoCaptureForm::setVideoMode(std::uint8_t mode) {
    if (const auto size = videoModeSize(mode)) {
        mode_ = mode;
        width_ = size->width;
        height_ = size->height;
    }
}

void TVideoCaptureForm::setFrameRate(std::int32_t framesPerSecond) {
    // At least 1, since grab divides by it.
    frameRate_ = framesPerSecond < 1 ? 1 : framesPerSecond;
}

bool TVideoCaptureForm::open() {
    close();
    refreshDevices();
    if (deviceIndex_ < 0 || deviceIndex_ >= deviceCount()) return false;
    source_ = devices_[static_cast<std::size_t>(deviceIndex_)].make();
    if (source_ == nullptr) return false;
    // The first picture, too, has to wait out one interval: 125 ms at 8 a second.
    lastFrameTick_ = loop_.tick();
    capturing_ = true;
    if (!source_->open(width_, height_,
                       [this](std::span<const std::uint8_t> pixels) { grab(pixels); })) {
        capturing_ = false;
        source_.reset();
        return false;
    }
    return true;
}

void TVideoCaptureForm::close() {
    capturing_ = false;
    if (source_ != nullptr) {
        source_->close();
        source_.reset();
    }
}

void TVideoCaptureForm::grab(std::span<const std::uint8_t> pixels) {
    if (!capturing_) return;
    const Tick now = loop_.tick();
    // Real division: at 30 a second a picture 33 ms after the last is still too early.
    if (static_cast<double>(ticksSince(now, lastFrameTick_)) < 1000.0 / frameRate_.load()) return;
    // Counted from the picture taken, not from when it was due: at 8 a second, pictures 33 ms
    // apart pass at 132 ms, then at 264. One of the wrong size uses up its turn too.
    lastFrameTick_ = now;
    if (pixels.size() != rawPictureBytes(width_, height_)) return;

    VideoFrameHeader header;
    header.frameNumber = 0;
    header.videoMode = mode_;
    header.width = width_;
    header.height = height_;
    header.bitsPerPixel = kVideoBitsPerPixel;
    header.timestamp = now;
    header.flags = 0;
    header.dataLength = static_cast<std::int32_t>(pixels.size());
    header.fragmentLength = 0;
    writeVideoFrameHeader(frame_, header);
    std::memcpy(frame_.data() + video_header::kBytes, pixels.data(), pixels.size());
    if (callback_) callback_(std::span(frame_.data(), video_header::kBytes + pixels.size()));
}

}  // namespace kiv
