/*
 * Feeds 16-bit mono PCM to libavcodec in frames of exactly the size the encoder asks for, and
 * collects the packets it yields. encode sends whole frames and keeps the remainder in pending_
 * for the next call; flush pads that remainder and then drains the encoder. Both go through
 * sendFrame, which reuses one frame and one packet. flush ends the stream, so it must come last.
 */
#include "audio/Mp3Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <string>

namespace kiv {

namespace {

// The list ends with AV_SAMPLE_FMT_NONE. A codec that gives no list counts as not taking the
// format.
bool takes(const AVCodec* codec, AVSampleFormat format) {
    if (codec->sample_fmts == nullptr) return false;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == format) return true;
    }
    return false;
}

}  // namespace

Mp3Encoder::Mp3Encoder(const WaveFormat& format, const char* encoderName) {
    const bool byName = encoderName != nullptr && *encoderName != '\0';
    const AVCodec* codec =
        byName ? avcodec_find_encoder_by_name(encoderName) : avcodec_find_encoder(AV_CODEC_ID_MP3);
    // The id is checked as well, since a lookup by name can find an encoder for some other format.
    if (codec == nullptr || codec->id != AV_CODEC_ID_MP3) {
        throw Mp3EncoderMissing(
            std::string("this system's libavcodec has no MP3 encoder") +
            (byName ? std::string(" named ") + encoderName : std::string()) +
            "; the MP3 capture format cannot be sent (install an FFmpeg built with libmp3lame)");
    }
    // Tested before anything is allocated, so this throw has nothing to release.
    if (format.channels != 1 || !takes(codec, AV_SAMPLE_FMT_S16P))
        throw Mp3EncoderMissing("the MP3 encoder " + std::string(codec->name) +
                                " takes no 16-bit mono PCM");
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        // The destructor does not run when a constructor throws, so what was allocated is freed by
        // hand here and after a failed open.
        release();
        throw std::bad_alloc();
    }
    context_->sample_rate = static_cast<int>(format.samplesPerSec);
    context_->sample_fmt = AV_SAMPLE_FMT_S16P;  // one channel: the same bytes as interleaved
    // Bytes to bits, widened before multiplying: 2000 bytes/s becomes 16000 bit/s.
    context_->bit_rate = static_cast<std::int64_t>(format.avgBytesPerSec) * 8;
    av_channel_layout_default(&context_->ch_layout, 1);
    const int error = avcodec_open2(context_, codec, nullptr);
    if (error < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof text);
        release();
        throw Mp3EncoderMissing("the MP3 encoder refused " + std::to_string(format.samplesPerSec) +
                                " Hz mono at " + std::to_string(format.avgBytesPerSec * 8) +
                                " bit/s: " + text);
    }
}

Mp3Encoder::~Mp3Encoder() {
    release();
}

// The libav free functions accept null and reset the pointer, so this works on a half-built object
// and when repeated.
void Mp3Encoder::release() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

std::vector<std::uint8_t> Mp3Encoder::encode(std::span<const std::int16_t> pcm) {
    pending_.insert(pending_.end(), pcm.begin(), pcm.end());
    std::vector<std::uint8_t> out;
    // avcodec_open2 has set the frame size. If it is 576, 1600 new samples give two frames and
    // leave 448 pending.
    const auto frameSamples = static_cast<std::size_t>(context_->frame_size);
    while (pending_.size() >= frameSamples) sendFrame(false, out);
    return out;
}

std::vector<std::uint8_t> Mp3Encoder::flush() {
    std::vector<std::uint8_t> out;
    if (!pending_.empty()) {
        // encode leaves less than one frame, so this only ever grows the buffer: 448 samples of
        // 576 get 128 zeros.
        pending_.resize(static_cast<std::size_t>(context_->frame_size), 0);
        sendFrame(false, out);
    }
    sendFrame(true, out);
    return out;
}

void Mp3Encoder::sendFrame(bool last, std::vector<std::uint8_t>& out) {
    int error = 0;
    if (last) {
        error = avcodec_send_frame(context_, nullptr);
    } else {
        // Drops the previous buffer, to which the encoder may still hold a reference, and clears
        // the fields, which is why they are all set again for every frame.
        av_frame_unref(frame_);
        frame_->format = AV_SAMPLE_FMT_S16P;
        frame_->nb_samples = context_->frame_size;
        frame_->sample_rate = context_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) throw std::bad_alloc();
        const auto n = static_cast<std::size_t>(frame_->nb_samples);
        std::copy_n(pending_.begin(), n, reinterpret_cast<std::int16_t*>(frame_->data[0]));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        error = avcodec_send_frame(context_, frame_);
    }
    if (error < 0) throw std::runtime_error("MP3 encoding failed");
    // One frame may yield no packet or several. The loop ends at the first non-zero result,
    // normally that more input is needed or that the drained stream is over.
    while (avcodec_receive_packet(context_, packet_) == 0) {
        out.insert(out.end(), packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
}

}  // namespace kiv
