/*
 * Reads a camera or a video file through FFmpeg and hands out pictures of one fixed size from a
 * worker thread. open prepares the demuxer, the decoder and the picture buffer, then starts the
 * thread, which reads packets, decodes them, converts each picture and calls the handler. A file
 * starts over at its end, and its timestamps can set the pace. The FFmpeg objects belong to the
 * worker while it runs, so close raises the stop flag, wakes and joins the thread, and frees them
 * last.
 */
#include "media/AvVideoInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <mutex>
#include <string>

#include "media/VideoModes.h"

namespace kiv {

namespace {

// libavdevice inputs cannot be found by name until they are registered, so each lookup passes
// through here; the once flag keeps concurrent callers from registering twice.
void registerDevices() {
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

const AVInputFormat* v4l2Format() {
    registerDevices();
    return av_find_input_format("video4linux2");
}

}  // namespace

std::vector<AvVideoInput::Camera> AvVideoInput::listCameras() {
    std::vector<Camera> cameras;
    const AVInputFormat* format = v4l2Format();
    if (format == nullptr) return cameras;
    AVDeviceInfoList* list = nullptr;
    if (avdevice_list_input_sources(format, nullptr, nullptr, &list) >= 0 && list != nullptr) {
        for (int i = 0; i < list->nb_devices; ++i) {
            const AVDeviceInfo* info = list->devices[i];
            // Devices that only output or only carry metadata are not cameras.
            bool video = info->nb_media_types == 0;
            // A device that lists no media types at all is kept, since nothing rules it out as a
            // camera.
            for (int t = 0; t < info->nb_media_types; ++t) {
                if (info->media_types[t] == AVMEDIA_TYPE_VIDEO) video = true;
            }
            if (!video || info->device_name == nullptr) continue;
            cameras.push_back({info->device_name, info->device_description != nullptr
                                                      ? info->device_description
                                                      : info->device_name});
        }
    }
    avdevice_free_list_devices(&list);
    return cameras;
}

std::unique_ptr<AvVideoInput> AvVideoInput::camera(std::string device) {
    return std::unique_ptr<AvVideoInput>(new AvVideoInput(true, std::move(device), false));
}

std::unique_ptr<AvVideoInput> AvVideoInput::file(std::filesystem::path path, bool paced) {
    return std::unique_ptr<AvVideoInput>(new AvVideoInput(false, path.string(), paced));
}

AvVideoInput::AvVideoInput(bool camera, std::string url, bool paced)
    : camera_(camera), url_(std::move(url)), paced_(paced) {}

AvVideoInput::~AvVideoInput() {
    close();
}

// FFmpeg polls this during blocking input calls; a nonzero result makes them give up, so that
// close does not wait for a stalled read.
int AvVideoInput::interrupted(void* self) {
    return static_cast<AvVideoInput*>(self)->stopping_.load() ? 1 : 0;
}

bool AvVideoInput::open(std::int32_t width, std::int32_t height, PictureHandler handler) {
    close();
    // Checked before anything is allocated, as the size later decides how large the picture buffer
    // is.
    if (width <= 0 || height <= 0 || rawPictureBytes(width, height) > kMaxRawPictureBytes) {
        return false;
    }
    width_ = width;
    height_ = height;
    handler_ = std::move(handler);
    stopping_ = false;

    const AVInputFormat* format = nullptr;
    AVDictionary* options = nullptr;
    input_ = avformat_alloc_context();
    if (input_ == nullptr) return false;
    // Set before the input is opened, so that the opening itself can be interrupted too.
    input_->interrupt_callback = AVIOInterruptCB{&AvVideoInput::interrupted, this};
    if (camera_) {
        format = v4l2Format();
        if (format == nullptr) {
            release();
            return false;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        av_dict_set(&options, "video_size", size.c_str(), 0);
        // A camera that has no picture yet must not hold up a close.
        input_->flags |= AVFMT_FLAG_NONBLOCK;
    }
    const int opened = avformat_open_input(&input_, url_.c_str(), format, &options);
    // FFmpeg leaves the options it did not use in the dictionary, which still has to be freed
    // whether or not the open succeeded.
    av_dict_free(&options);
    if (opened < 0) {
        input_ = nullptr;  // freed by the failed open
        return false;
    }
    const AVCodec* codec = nullptr;
    if (avformat_find_stream_info(input_, nullptr) < 0 ||
        (stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)) < 0 ||
        codec == nullptr) {
        release();
        return false;
    }
    const AVStream* stream = input_->streams[stream_];
    // A camera that offers another size refused the one asked for.
    if (camera_ && (stream->codecpar->width != width || stream->codecpar->height != height)) {
        release();
        return false;
    }
    decoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (decoder_ == nullptr || frame_ == nullptr || packet_ == nullptr ||
        avcodec_parameters_to_context(decoder_, stream->codecpar) < 0) {
        release();
        return false;
    }
    decoder_->thread_count = 1;
    decoder_->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) {
        release();
        return false;
    }
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // Milliseconds per picture, rounded: 25/1 gives 40 and 30000/1001 gives 33. An unknown rate,
    // or one so high that it rounds to 0, falls back to 40.
    frameMs_ = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    if (frameMs_ <= 0) frameMs_ = 40;
    pixels_.assign(rawPictureBytes(width, height), 0);
    passStart_ = std::chrono::steady_clock::now();
    lastPositionMs_ = 0;
    deliveredInPass_ = false;
    // Started last, because the worker uses the members set above without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
}

// Must not be called from the picture handler, which runs on the very thread joined here. Calling
// it twice, or before any open, is harmless.
void AvVideoInput::close() {
    {
        // The flag is set under the mutex so that waitUntil cannot test it, miss the notification
        // and then sleep on until its due time.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    release();
}

// Works on a partly opened input as well, since the free functions accept null. sws_freeContext
// takes the pointer by value, so that one is cleared by hand; the others clear theirs. The worker
// must not be running.
void AvVideoInput::release() {
    sws_freeContext(convert_);
    convert_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&input_);
    stream_ = -1;
}

// Returns true once the time is reached and false when stopping. A time already past returns at
// once, so a late picture goes out without delay.
bool AvVideoInput::waitUntil(std::chrono::steady_clock::time_point due) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, due, [this] { return stopping_.load(); });
}

void AvVideoInput::run() {
    while (!stopping_) {
        const int read = av_read_frame(input_, packet_);
        if (read == AVERROR(EAGAIN)) {
            // A non-blocking camera has no picture yet; the short wait avoids a busy loop and
            // still ends at once on close.
            if (!waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) return;
            continue;
        }
        if (read < 0) {
            if (camera_ || stopping_) return;
            // The end of the file: give out what the decoder still holds, then start over.
            avcodec_send_packet(decoder_, nullptr);
            receivePictures();
            // A pass that gave no picture ends the thread; otherwise a file with nothing decodable
            // would be reread endlessly.
            if (!deliveredInPass_ || !rewind()) return;
            continue;
        }
        // A packet the decoder rejects is dropped and reading goes on, so one damaged packet does
        // not end playback.
        if (packet_->stream_index == stream_ && avcodec_send_packet(decoder_, packet_) >= 0) {
            av_packet_unref(packet_);
            receivePictures();
        } else {
            av_packet_unref(packet_);
        }
    }
}

// Tries a seek by time first, then one to byte 0 for inputs that cannot seek by time.
bool AvVideoInput::rewind() {
    if (av_seek_frame(input_, -1, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(input_, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
        return false;
    }
    // After the draining at the end of the file the decoder takes no more packets until it is
    // flushed.
    avcodec_flush_buffers(decoder_);
    // The next pass begins one picture length after the last picture: with the last at 960 ms and
    // 40 ms per picture, it starts 1000 ms after the previous one, so the loop shows no gap or
    // jump.
    passStart_ += std::chrono::milliseconds(lastPositionMs_ + frameMs_);
    lastPositionMs_ = 0;
    deliveredInPass_ = false;
    return true;
}

void AvVideoInput::receivePictures() {
    while (!stopping_ && avcodec_receive_frame(decoder_, frame_) >= 0) {
        deliver();
        av_frame_unref(frame_);
    }
}

void AvVideoInput::deliver() {
    // The converter is reused while the decoded size and format stay the same and rebuilt when
    // they change. If none can be made, the picture is skipped.
    convert_ = sws_getCachedContext(convert_, frame_->width, frame_->height,
                                    static_cast<AVPixelFormat>(frame_->format), width_, height_,
                                    AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (convert_ == nullptr) return;
    const int stride = width_ * 3;
    // Rows are written bottom up: the target starts at the last row and the stride is negative. At
    // 640x480 the stride is 1920, so the top row of the picture lands at byte 919680 and the
    // bottom row at 0.
    std::uint8_t* target[1] = {pixels_.data() + static_cast<std::size_t>(height_ - 1) *
                                                    static_cast<std::size_t>(stride)};
    const int targetStride[1] = {-stride};
    sws_scale(convert_, frame_->data, frame_->linesize, 0, frame_->height, target, targetStride);

    if (!camera_ && paced_) {
        const AVStream* stream = input_->streams[stream_];
        // Fallback for a picture without a timestamp: 0 for the first of a pass, then one picture
        // length after the previous one.
        std::int64_t position = lastPositionMs_ + (deliveredInPass_ ? frameMs_ : 0);
        if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
            const std::int64_t start =
                stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            // Taken relative to the stream's start: with a 1/90000 time base, timestamp 189000 and
            // start 9000 give 2000 ms.
            position = av_rescale_q(frame_->best_effort_timestamp - start, stream->time_base,
                                    AVRational{1, 1000});
        }
        lastPositionMs_ = position;
        // When stopping, the picture is dropped and the handler is not called.
        if (!waitUntil(passStart_ + std::chrono::milliseconds(position))) return;
    } else {
        lastPositionMs_ += deliveredInPass_ ? frameMs_ : 0;
    }
    deliveredInPass_ = true;
    // Runs on the worker thread, so a slow handler delays reading; the same buffer is overwritten
    // by the next picture.
    handler_(pixels_);
}

}  // namespace kiv
