#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/BilinearScaler.h"

namespace kiv {

// What a video area shows of the pictures handed to it: the picture bitmap at the stream's
// size and the display bitmap at the area's, both 24-bit BGR rows bottom first, resized only
// when the stream's mode or the area changes. The toolkit side only copies `frame()` to the
// screen.
class VideoDisplayModel {
public:
    // The bitmap to paint and where its top-left corner goes in the area.
    struct Frame {
        const std::uint8_t* pixels = nullptr;  // rows bottom first, width × 3 bytes each
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
    };

    void attach(int areaWidth, int areaHeight);
    void start();
    void stop();

    // A picture (37-byte header + pixels) or empty for "nothing new". True when there is
    // something to paint: the new picture, or for an empty one the last picture again. A
    // picture whose size and data length disagree, or that is larger than 640 × 480, is
    // ignored.
    bool show(std::span<const std::uint8_t> picture);

    void setDisplaySize(int width, int height);

    bool isShowing() const { return showing_; }
    bool hasPicture() const { return hasPicture_; }
    Frame frame() const { return frame_; }

    int videoMode() const { return videoMode_; }
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    int displayWidth() const { return displayWidth_; }
    int displayHeight() const { return displayHeight_; }
    double widthRatio() const { return widthRatio_; }
    double heightRatio() const { return heightRatio_; }
    bool lastWasScaled() const { return scaled_; }

private:
    void sizeFor(int mode, int width, int height);
    void resizeDisplay(int width, int height);
    void paint();

    int areaWidth_ = 0;
    int areaHeight_ = 0;
    bool showing_ = false;
    bool hasPicture_ = false;
    bool scaled_ = false;
    int videoMode_ = -1;  // the mode the bitmaps were last sized for; -1 = none yet
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int bitsPerPixel_ = 24;
    double widthRatio_ = 0;
    double heightRatio_ = 0;
    int displayWidth_ = 0;
    int displayHeight_ = 0;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> display_;
    BilinearScaler scaler_;
    Frame frame_;
};

}  // namespace kiv
