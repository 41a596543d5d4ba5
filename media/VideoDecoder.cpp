#include "media/VideoDecoder.h"

#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace kiv {

namespace {

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Broken input from the network is expected; the codec's complaints about it are not news.
void quietLogs() {
    static const bool once = [] {
        if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

}  // namespace

struct VideoDecoder::Codec {
    std::unique_ptr<AVCodecContext, ContextFree> context;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<SwsContext, ScaleFree> scale;
    int scaleFormat = AV_PIX_FMT_NONE;
};

std::unique_ptr<VideoDecoder> VideoDecoder::create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    if (static_cast<std::int64_t>(width) * height * 3 > std::numeric_limits<int>::max())
        return nullptr;
    quietLogs();
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (h264 == nullptr) return nullptr;
    auto codec = std::make_unique<Codec>();
    codec->context.reset(avcodec_alloc_context3(h264));
    codec->frame.reset(av_frame_alloc());
    codec->packet.reset(av_packet_alloc());
    if (!codec->context || !codec->frame || !codec->packet) return nullptr;
    AVCodecContext& c = *codec->context;
    c.thread_count = 1;
    c.flags |= AV_CODEC_FLAG_LOW_DELAY;
    // A stream that claims a much larger picture than ours is refused before the codec
    // allocates for it; the margin is the codec's own alignment of buffer widths.
    c.max_pixels = (static_cast<std::int64_t>(width) + 128) * (height + 128);
    c.width = width;
    c.height = height;
    if (avcodec_open2(&c, h264, nullptr) < 0) return nullptr;
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(width, height, std::move(codec)));
}

VideoDecoder::VideoDecoder(int width, int height, std::unique_ptr<Codec> codec)
    : width_(width), height_(height), codec_(std::move(codec)) {}

VideoDecoder::~VideoDecoder() = default;

VideoDecoder::Result VideoDecoder::decode(std::span<const std::uint8_t> data,
                                          std::span<std::uint8_t> out, std::size_t& written) {
    written = 0;
    if (out.size() < pictureBytes()) return Result::TooSmall;
    if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Result::Failed;
    AVCodecContext* c = codec_->context.get();
    AVPacket* packet = codec_->packet.get();
    AVFrame* frame = codec_->frame.get();
    // The packet borrows the caller's bytes; the parser inside the codec wants padding after
    // them, which a borrowed span cannot promise, so the bytes go into the packet's own buffer.
    if (av_new_packet(packet, static_cast<int>(data.size())) < 0) return Result::Failed;
    std::copy(data.begin(), data.end(), packet->data);
    const int sent = avcodec_send_packet(c, packet);
    av_packet_unref(packet);
    if (sent < 0) return Result::Failed;
    // One picture per frame; anything else the codec holds is taken out so that the next
    // call starts empty.
    bool have = false;
    while (true) {
        av_frame_unref(frame);
        const int got = avcodec_receive_frame(c, frame);
        if (got < 0) break;
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
            have = false;
            continue;
        }
        have = frame->width == width_ && frame->height == height_;
        if (have) break;
    }
    if (!have) {
        av_frame_unref(frame);
        return Result::Failed;
    }
    auto* scale = sws_getCachedContext(codec_->scale.release(), width_, height_,
                                       static_cast<AVPixelFormat>(frame->format), width_, height_,
                                       AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    codec_->scale.reset(scale);
    if (scale == nullptr) {
        av_frame_unref(frame);
        return Result::Failed;
    }
    // Rows bottom first: start at the last row and step backwards.
    const int rowBytes = width_ * 3;
    std::uint8_t* dst[4] = {out.data() + static_cast<std::size_t>(height_ - 1) * rowBytes, nullptr,
                            nullptr, nullptr};
    const int dstStride[4] = {-rowBytes, 0, 0, 0};
    const int rows = sws_scale(scale, frame->data, frame->linesize, 0, height_, dst, dstStride);
    av_frame_unref(frame);
    if (rows != height_) return Result::Failed;
    written = pictureBytes();
    return Result::Ok;
}

}  // namespace kiv
