#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/VideoSource.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kiv {

// A picture source read through libavformat: a V4L2 camera (libavdevice) or a video file played
// in a loop. Whatever the input's own layout, pictures come out in the raw layout, through
// libswscale; a camera must give the asked size itself, a file is scaled to it.
class AvVideoInput final : public VideoSource {
public:
    struct Camera {
        std::string device;       // "/dev/video0"
        std::string description;  // the driver's name for it
    };

    // The system's V4L2 cameras, in the order the system lists them; none when there are none.
    static std::vector<Camera> listCameras();

    static std::unique_ptr<AvVideoInput> camera(std::string device);
    // `paced`: at the file's own speed (false: as fast as it decodes, for tests).
    static std::unique_ptr<AvVideoInput> file(std::filesystem::path path, bool paced = true);

    ~AvVideoInput() override;

    bool open(std::int32_t width, std::int32_t height, PictureHandler handler) override;
    void close() override;

private:
    AvVideoInput(bool camera, std::string url, bool paced);

    static int interrupted(void* self);
    void run();
    // False when the file cannot be played again from its start.
    bool rewind();
    void receivePictures();
    void deliver();
    bool waitUntil(std::chrono::steady_clock::time_point due);
    void release();

    const bool camera_;
    const std::string url_;
    const bool paced_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PictureHandler handler_;

    AVFormatContext* input_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;
    int stream_ = -1;
    std::vector<std::uint8_t> pixels_;  // made at open, converted into for every picture

    // Pacing of a file: where the current pass started on the steady clock, and the position
    // of the last picture in the pass.
    std::chrono::steady_clock::time_point passStart_;
    std::int64_t lastPositionMs_ = 0;
    std::int64_t frameMs_ = 40;
    bool deliveredInPass_ = false;

    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace kiv
