#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

// 16-bit PCM with its rate and channel count, samples interleaved.
struct PcmSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Whole WAV files through libsndfile; failures throw std::runtime_error naming the file.
PcmSound readWav(const std::string& path);
void writeWav(const std::string& path, const PcmSound& sound);

// The sound as 16 kHz mono: channels averaged, the rate converted with libswresample.
PcmSound toRoomPcm(const PcmSound& sound);

}  // namespace kiv
