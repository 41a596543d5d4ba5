#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "audio/AudioDevice.h"

namespace kiv {

// The input of a process set up without a microphone: it never opens, so a member never seems
// to speak while nothing is captured.
class NullAudioInput final : public AudioInput {
public:
    bool start(ChunkHandler onChunk, std::string& error) override;
    void stop() override {}
};

// The output of a process without a sound card: it pulls 20 ms blocks in real time and drops
// them, so the receivers and the mixer run as they would with a device behind them.
class NullAudioOutput final : public AudioOutput {
public:
    static constexpr std::size_t kBlockSamples = 320;

    ~NullAudioOutput() override;

    bool start(FillHandler fill, std::string& error) override;
    void stop() override;

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_
};

}  // namespace kiv
