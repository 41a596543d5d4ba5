#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"

namespace kiv {

// A device as PortAudio names it; the name is what the settings store to choose it again.
struct AudioDeviceInfo {
    std::string name;
    std::string hostApi;
    int inputChannels = 0;
    int outputChannels = 0;
    bool defaultInput = false;
    bool defaultOutput = false;
};

// Every device PortAudio finds. Throws std::runtime_error when PortAudio cannot start.
std::vector<AudioDeviceInfo> listAudioDevices();

class PortAudioStream;

// Capture through PortAudio: the named device, or the system's default for an empty name, at
// 16 kHz mono 16-bit in 100 ms buffers (the host converts when the hardware cannot). Chunks
// arrive on PortAudio's callback thread.
class PortAudioInput final : public AudioInput {
public:
    explicit PortAudioInput(std::string deviceName);
    ~PortAudioInput() override;

    bool start(ChunkHandler onChunk, std::string& error) override;
    void stop() override;

private:
    const std::string deviceName_;
    std::unique_ptr<PortAudioStream> stream_;
};

// Play-out through PortAudio: the named device or the system's default, 16 kHz mono 16-bit,
// pulled in 20 ms blocks on PortAudio's callback thread.
class PortAudioOutput final : public AudioOutput {
public:
    explicit PortAudioOutput(std::string deviceName);
    ~PortAudioOutput() override;

    bool start(FillHandler fill, std::string& error) override;
    void stop() override;

private:
    const std::string deviceName_;
    std::unique_ptr<PortAudioStream> stream_;
};

}  // namespace kiv
