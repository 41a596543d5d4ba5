#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/TVideoCaptureForm.h"
#include "media/TestPattern.h"
#include "media/VideoModes.h"
#include "media/VideoSource.h"

namespace kiv::test {

// A camera the test drives: no thread, a picture whenever the test pushes one.
class ManualVideoSource final : public VideoSource {
public:
    struct State {
        bool refuse = false;
        bool open = false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        PictureHandler handler;
    };

    explicit ManualVideoSource(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~ManualVideoSource() override { close(); }

    bool open(std::int32_t width, std::int32_t height, PictureHandler handler) override {
        if (state_->refuse) return false;
        state_->open = true;
        state_->width = width;
        state_->height = height;
        state_->handler = std::move(handler);
        return true;
    }
    void close() override {
        state_->open = false;
        state_->handler = nullptr;
    }

private:
    std::shared_ptr<State> state_;
};

// Adds a manual camera to the form's list and gives the test its controls.
class ManualCamera {
public:
    explicit ManualCamera(TVideoCaptureForm& form)
        : state_(std::make_shared<ManualVideoSource::State>()) {
        form.addDevice({"manual", [state = state_] {
                            return std::unique_ptr<VideoSource>(
                                std::make_unique<ManualVideoSource>(state));
                        }});
        form.refreshDevices();
        index_ = form.deviceCount() - 1;
    }

    std::int32_t index() const { return index_; }
    ManualVideoSource::State& state() { return *state_; }

    // One test-pattern picture at the size the camera was opened with; false when it is not
    // open.
    bool push(std::uint32_t clockMs) {
        if (!state_->open || !state_->handler) return false;
        pixels_.resize(rawPictureBytes(state_->width, state_->height));
        TestPattern::render(pixels_, state_->width, state_->height, clockMs, 4242);
        state_->handler(pixels_);
        return true;
    }
    const std::vector<std::uint8_t>& lastPixels() const { return pixels_; }

private:
    std::shared_ptr<ManualVideoSource::State> state_;
    std::int32_t index_ = -1;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace kiv::test
