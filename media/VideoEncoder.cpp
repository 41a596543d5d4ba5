/*
 * Compresses bottom-up BGR pictures into H.264 with libx264, one encode() call per picture. The
 * constructor prepares everything that lasts as long as the encoder: the codec context, one
 * reusable frame, one packet and the pixel converter. encode() then converts into that frame,
 * stamps it from the caller's clock, sends it and drains the packets into the caller's buffer. The
 * ticks kept between calls determine both the timestamps and when a key frame is due.
 */
#include "media/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>

#include "media/VideoModes.h"

namespace kiv {

namespace {

std::string avError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

VideoEncoder::VideoEncoder(std::int32_t width, std::int32_t height,
                           const VideoEncoderSettings& settings)
    : width_(width), height_(height), settings_(settings) {
    // The 4:2:0 layout stores colour at half the width and height, hence even sizes. Nothing is
    // allocated yet, so this throw needs no release().
    if (width < 16 || height < 16 || width > 4096 || height > 4096 || width % 2 != 0 ||
        height % 2 != 0) {
        throw VideoEncoderError("no H.264 encoder for a picture of " + std::to_string(width) +
                                " x " + std::to_string(height));
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        throw VideoEncoderError(
            "this system's libavcodec has no libx264 encoder; video cannot be sent");
    }
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        // A destructor does not run when its constructor throws, so each failure from here on has
        // to call release() itself.
        release();
        throw std::bad_alloc();
    }
    context_->width = width;
    context_->height = height;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Milliseconds, so that the rate control follows the pictures' real spacing.
    context_->time_base = AVRational{1, 1000};
    context_->framerate = AVRational{settings.frameRate, 1};
    context_->bit_rate = settings.bitRate;
    context_->rc_max_rate = settings.maxBitRate;
    // In bits: one second at the ceiling, by default 128,000 bits or 16,000 bytes.
    context_->rc_buffer_size = settings.maxBitRate;
    // Counted in pictures: 2000 ms at 8 a second gives 2 * 8 = 16. The division keeps whole
    // seconds, so 2500 ms would give 16 too. When pictures come more slowly, the clock test in
    // encode() asks for the key frame earlier.
    context_->gop_size = static_cast<int>(settings.keyIntervalMs / 1000) * settings.frameRate;
    context_->max_b_frames = 0;
    context_->thread_count = 1;
    // These two only label the stream for the receiver and convert nothing. They match what
    // swscale produces by default, limited range with BT.601 coefficients.
    context_->color_range = AVCOL_RANGE_MPEG;
    context_->colorspace = AVCOL_SPC_SMPTE170M;
    // The private options are read by avcodec_open2, so they have to be set before it.
    av_opt_set(context_->priv_data, "preset", "veryfast", 0);
    av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
    // A key frame asked for must be one a receiver can start from.
    av_opt_set(context_->priv_data, "forced-idr", "1", 0);
    // Key frames only when due, so that their spacing and the bit rate stay predictable; its
    // statistics and capability lines are no use in a client's log.
    av_opt_set(context_->priv_data, "x264-params", "scenecut=0:log=-1", 0);
    int error = avcodec_open2(context_, codec, nullptr);
    if (error < 0) {
        release();
        throw VideoEncoderError("the H.264 encoder refused " + std::to_string(width) + " x " +
                                std::to_string(height) + ": " + avError(error));
    }
    // av_frame_get_buffer works out the planes from these three fields, so they come first.
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    error = av_frame_get_buffer(frame_, 0);
    if (error < 0) {
        release();
        throw VideoEncoderError("no picture buffer for the H.264 encoder: " + avError(error));
    }
    convert_ = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (convert_ == nullptr) {
        release();
        throw VideoEncoderError("no pixel conversion into the H.264 encoder's layout");
    }
}

VideoEncoder::~VideoEncoder() {
    release();
}

// Copes with members that are still null, so the constructor can call it at any stage. The av_
// functions null the pointers they are given; sws_freeContext cannot, so that is done by hand.
void VideoEncoder::release() {
    sws_freeContext(convert_);
    convert_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool VideoEncoder::encode(std::span<const std::uint8_t> pixels, Tick now,
                          std::span<std::uint8_t> out, std::size_t& written, bool& keyFrame) {
    written = 0;
    keyFrame = false;
    if (pixels.size() != rawPictureBytes(width_, height_)) return false;
    // The encoder may still hold a reference to the last picture's buffer; in that case this gives
    // the frame a new one instead of overwriting it.
    if (av_frame_make_writable(frame_) < 0) return false;

    // Bottom row first: start at the last row in memory and walk upwards.
    const int stride = width_ * 3;
    // For 176 x 144 the stride is 528, so reading starts at byte 143 * 528 = 75,504 and moves back
    // 528 bytes a row.
    const std::uint8_t* source[1] = {pixels.data() + static_cast<std::size_t>(height_ - 1) *
                                                         static_cast<std::size_t>(stride)};
    const int sourceStride[1] = {-stride};
    sws_scale(convert_, source, sourceStride, 0, height_, frame_->data, frame_->linesize);

    // Timestamps have to keep rising. Pictures at ticks 1000 and 1125 get 0 and 125; a repeated or
    // backward tick still advances by 1.
    if (hadPicture_) {
        const std::int32_t step = tickDiff(now, lastTick_);
        pts_ += step > 0 ? step : 1;
    }
    frame_->pts = pts_;
    const bool keyDue = !hadKeyFrame_ || ticksSince(now, lastKeyTick_) >= settings_.keyIntervalMs;
    frame_->pict_type = keyDue ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    if (avcodec_send_frame(context_, frame_) < 0) return false;
    hadPicture_ = true;
    lastTick_ = now;
    bool ok = true;
    // With nothing held back, each picture gives at most one packet, at once.
    while (true) {
        const int error = avcodec_receive_packet(context_, packet_);
        // EAGAIN is the normal end: the encoder wants another picture before it gives more.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
        if (error < 0) {
            ok = false;
            break;
        }
        const auto size = static_cast<std::size_t>(packet_->size);
        // A packet that does not fit fails the call, but the loop goes on draining, so no leftover
        // packet turns up in the next call's output.
        if (written + size > out.size()) {
            ok = false;
        } else if (ok) {
            std::memcpy(out.data() + written, packet_->data, size);
            written += size;
            if ((packet_->flags & AV_PKT_FLAG_KEY) != 0) keyFrame = true;
        }
        av_packet_unref(packet_);
    }
    if (!ok) {
        written = 0;
        keyFrame = false;
        return false;
    }
    // Recorded only after the key frame has been delivered whole. If it did not fit, it stays due
    // and the next call asks for one again.
    if (keyFrame) {
        hadKeyFrame_ = true;
        lastKeyTick_ = now;
    }
    return true;
}

}  // namespace kiv
