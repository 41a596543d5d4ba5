/*
 * Takes raw pictures, checks them and decides which bitmap is painted and where. show() validates
 * the header, has sizeFor() resize both bitmaps when the mode or size changes, copies the pixels
 * and calls paint(), which points frame_ at either the picture itself or a scaled copy. Because
 * frame_ holds a bare pointer into those vectors, a resize has to be followed by paint() before
 * the frame is used again. attach() has to come before the first picture, since the ratios and
 * offsets are computed from the area.
 */
#include "media/VideoDisplayModel.h"

#include <cmath>
#include <cstring>

#include "protocol/MediaMessages.h"

namespace kiv {

namespace {

constexpr std::int64_t kLargestPicture = 640 * 480;

double roundTo3(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

std::size_t bytesOf(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

}  // namespace

void VideoDisplayModel::attach(int areaWidth, int areaHeight) {
    areaWidth_ = areaWidth;
    areaHeight_ = areaHeight;
}

// Mode -1 differs from the modes in the table, so the next picture goes through sizeFor() and
// picks up an area that attach() changed meanwhile.
void VideoDisplayModel::start() {
    videoMode_ = -1;
    showing_ = true;
}

void VideoDisplayModel::stop() {
    showing_ = false;
    hasPicture_ = false;
}

void VideoDisplayModel::setDisplaySize(int width, int height) {
    resizeDisplay(width, height);
    // The frame pointed into the old bitmap.
    if (hasPicture_) paint();
}

void VideoDisplayModel::resizeDisplay(int width, int height) {
    displayWidth_ = width > 0 ? width : 0;
    displayHeight_ = height > 0 ? height : 0;
    display_.resize(bytesOf(displayWidth_, displayHeight_));
}

// Example: a 320 x 240 picture in a 330 x 250 area gives ratios 1.031 and 1.042, then 330 x 250
// again, cut to 328 x 248; paint() centres that with an offset of 1 on both axes.
void VideoDisplayModel::sizeFor(int mode, int width, int height) {
    videoMode_ = mode;
    pictureWidth_ = width;
    pictureHeight_ = height;
    bitsPerPixel_ = 24;
    picture_.resize(bytesOf(width, height));
    widthRatio_ = roundTo3(static_cast<double>(areaWidth_) / width);
    heightRatio_ = roundTo3(static_cast<double>(areaHeight_) / height);
    // Stretched to the area, not kept to the picture's aspect, in whole groups of 4 pixels.
    resizeDisplay(static_cast<int>(std::lround(width * widthRatio_)) / 4 * 4,
                  static_cast<int>(std::lround(height * heightRatio_)) / 4 * 4);
}

bool VideoDisplayModel::show(std::span<const std::uint8_t> picture) {
    if (!showing_) return false;
    if (picture.empty()) return hasPicture_;
    const auto header = readVideoFrameHeader(picture);
    if (!header || header->width <= 0 || header->height <= 0) return false;
    // Widened to 64 bits before multiplying, so huge header values cannot overflow. The limit is
    // on the pixel count, not on each side.
    if (static_cast<std::int64_t>(header->width) * header->height > kLargestPicture) return false;
    const std::size_t bytes = bytesOf(header->width, header->height);
    // The sign is tested first because a negative length would turn into a huge one in the cast.
    // Extra bytes behind the pixels are tolerated.
    if (header->dataLength < 0 || static_cast<std::size_t>(header->dataLength) != bytes ||
        picture.size() - video_header::kBytes < bytes)
        return false;
    if (header->videoMode != videoMode_ || header->width != pictureWidth_ ||
        header->height != pictureHeight_)
        sizeFor(header->videoMode, header->width, header->height);
    std::memcpy(picture_.data(), picture.data() + video_header::kBytes, bytes);
    paint();
    hasPicture_ = true;
    return true;
}

void VideoDisplayModel::paint() {
    // Width alone decides: a picture as wide as the area is painted from its own bitmap at the
    // top-left corner, without a copy.
    scaled_ = pictureWidth_ != areaWidth_;
    if (!scaled_) {
        frame_ = {picture_.data(), pictureWidth_, pictureHeight_, 0, 0};
        return;
    }
    if (!scaler_.configure(pictureWidth_, pictureHeight_, displayWidth_, displayHeight_)) {
        frame_ = {};
        return;
    }
    scaler_.scale(picture_.data(), static_cast<std::ptrdiff_t>(pictureWidth_) * 3, display_.data(),
                  static_cast<std::ptrdiff_t>(displayWidth_) * 3);
    frame_ = {display_.data(), displayWidth_, displayHeight_, (areaWidth_ - displayWidth_) / 2,
              (areaHeight_ - displayHeight_) / 2};
}

}  // namespace kiv
