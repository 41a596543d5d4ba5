#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "audio/TAudioConfig.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kiv {

// Raised when the system's libavcodec cannot encode MP3: the capture fallback then has no codec.
class Mp3EncoderMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The capture fallback's codec (MPEG Layer III) through libavcodec. PCM goes in in any amounts;
// whole MP3 frames come out as they are finished.
class Mp3Encoder {
public:
    // `encoderName` picks a libavcodec encoder by name; empty: the system's MP3 encoder.
    explicit Mp3Encoder(const WaveFormat& format, const char* encoderName = "");
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    std::vector<std::uint8_t> encode(std::span<const std::int16_t> pcm);
    // The frames still held back, with the last PCM padded by silence.
    std::vector<std::uint8_t> flush();

private:
    void sendFrame(bool last, std::vector<std::uint8_t>& out);
    void release();

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<std::int16_t> pending_;
};

}  // namespace kiv
