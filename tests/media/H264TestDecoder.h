/*
 * Gives the tests a way to judge encoder output: compressed pictures go through libavcodec and
 * libswscale into raw bytes, which can then be compared as a whole by psnr or looked up one pixel
 * at a time. Decoder state carries over between calls, so the pictures of one stream go to one
 * decoder object in the order they were encoded.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace kiv::test {

// The tests' own look at what the encoder produced: libavcodec's H.264 decoder, one picture out
// per compressed picture in, turned back into the raw layout (blue-green-red, bottom row
// first).
class H264TestDecoder {
public:
    H264TestDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        // Frame threading holds pictures back by some calls; one thread and the low-delay flag let
        // each picture come out in the call that supplied it.
        context_->thread_count = 1;
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(context_, codec, nullptr) < 0) throw std::runtime_error("no decoder");
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~H264TestDecoder() {
        sws_freeContext(convert_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    // The object owns raw library pointers, and a copy would free them a second time.
    H264TestDecoder(const H264TestDecoder&) = delete;
    H264TestDecoder& operator=(const H264TestDecoder&) = delete;

    // The picture this compressed picture gives at once; empty when it gives none.
    std::vector<std::uint8_t> decode(std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> copy(data.begin(), data.end());
        // libavcodec may read beyond the end of the data, so zeroed padding follows it; the packet
        // size leaves the padding out.
        copy.resize(copy.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        packet_->data = copy.data();
        packet_->size = static_cast<int>(data.size());
        std::vector<std::uint8_t> picture;
        if (avcodec_send_packet(context_, packet_) < 0) return picture;
        if (avcodec_receive_frame(context_, frame_) < 0) return picture;
        width_ = frame_->width;
        height_ = frame_->height;
        // Reuses the converter while size and format stay the same and otherwise frees it and
        // makes another, so the result has to be stored back.
        convert_ = sws_getCachedContext(convert_, width_, height_,
                                        static_cast<AVPixelFormat>(frame_->format), width_, height_,
                                        AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        picture.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
        const int stride = width_ * 3;
        // Writing starts at the last row and steps backwards, which puts the bottom row first. At
        // 176 x 144 the stride is 528, so the top row lands at byte 143 * 528 = 75504.
        std::uint8_t* target[1] = {picture.data() + static_cast<std::size_t>(height_ - 1) *
                                                        static_cast<std::size_t>(stride)};
        const int targetStride[1] = {-stride};
        sws_scale(convert_, frame_->data, frame_->linesize, 0, height_, target, targetStride);
        av_frame_unref(frame_);
        return picture;
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Peak signal-to-noise ratio in decibels, higher being closer. Different sizes or empty input give
// 0, so a minimum-quality check fails; identical pictures give 99 instead of a division by zero.
// If every byte is off by 5, the mean square is 25 and the result about 34.2.
inline double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The blue, green and red bytes at (x, y) counted from the top-left as the picture is seen.
struct Bgr {
    int b, g, r;
};
inline Bgr pixelAt(std::span<const std::uint8_t> picture, int width, int height, int x, int y) {
    // Rows are stored bottom first, so y is flipped: in a 176 x 144 picture, (0, 0) is at (143 *
    // 176 + 0) * 3 = 75504. The caller keeps x and y inside the picture.
    const std::size_t at =
        (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x)) *
        3;
    return {picture[at], picture[at + 1], picture[at + 2]};
}

}  // namespace kiv::test
