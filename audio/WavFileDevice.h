#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioDevice.h"

namespace kiv {

// RealTime plays a file at the speed of sound, on a clock, as a sound card would; Unpaced runs
// as fast as the other side takes it, for tests and measurements that must not wait.
enum class FilePacing { RealTime, Unpaced };

// Capture from a WAV file. The file is read and converted to room PCM when capture starts (a
// file that cannot be read or holds no samples is refused then); chunks follow each other every
// 100 ms on the device's thread, the last one padded with silence. With `loop` the file starts
// over at its end, without a gap.
class WavFileInput final : public AudioInput {
public:
    explicit WavFileInput(std::string path, bool loop = false,
                          FilePacing pacing = FilePacing::RealTime);
    ~WavFileInput() override;

    bool start(ChunkHandler onChunk, std::string& error) override;
    void stop() override;

    // True once the whole file has been handed over (never with `loop`).
    bool finished() const;
    // Blocks until the file has been handed over or capture has been stopped.
    void waitFinished();

private:
    void run(ChunkHandler onChunk);

    const std::string path_;
    const bool loop_;
    const FilePacing pacing_;
    std::vector<std::int16_t> samples_;  // room PCM of the file; read by the thread only
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_
    bool finished_ = false;  // guarded by mutex_
};

// Play-out into a WAV file (16 kHz mono, 16-bit). The file is created when play-out starts and
// closed, its header complete, when it stops; 20 ms blocks are pulled on the device's thread.
class WavFileOutput final : public AudioOutput {
public:
    static constexpr std::size_t kBlockSamples = 320;

    // Paced in real time, until stopped.
    explicit WavFileOutput(std::string path);
    // Unpaced: pulls `samples` as fast as the fill function gives them, then finishes.
    WavFileOutput(std::string path, std::size_t samples);
    ~WavFileOutput() override;

    bool start(FillHandler fill, std::string& error) override;
    void stop() override;

    bool finished() const;
    void waitFinished();
    // Empty, or why writing the file failed after it had started.
    std::string writeError() const;

private:
    struct File;

    void run(FillHandler fill);

    const std::string path_;
    const FilePacing pacing_;
    const std::size_t limitSamples_;
    std::unique_ptr<File> file_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;   // guarded by mutex_
    bool finished_ = false;   // guarded by mutex_
    std::string writeError_;  // guarded by mutex_
};

}  // namespace kiv
