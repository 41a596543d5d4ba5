/*
 * Provides an input that always refuses to start and an output whose thread requests blocks at a
 * steady pace and discards them. stop sets stopping_ under the mutex, wakes the thread and joins
 * it; start then works again.
 */
#include "audio/NullAudioDevice.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace kiv {

bool NullAudioInput::start(ChunkHandler, std::string& error) {
    error = "no input device: audio input is set to null";
    return false;
}

NullAudioOutput::~NullAudioOutput() {
    stop();
}

bool NullAudioOutput::start(FillHandler fill, std::string& error) {
    if (thread_.joinable()) {
        error = "the null output has already started";
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this, fill = std::move(fill)] {
        std::array<std::int16_t, kBlockSamples> block;
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
            }
            // Counted from the last deadline, not from now, so late wake-ups do not add up.
            due += std::chrono::milliseconds(20);
            std::fill(block.begin(), block.end(), 0);
            fill(block);
        }
    });
    return true;
}

void NullAudioOutput::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The fill function must not call stop, as a thread cannot join itself.
    thread_.join();
}

}  // namespace kiv
