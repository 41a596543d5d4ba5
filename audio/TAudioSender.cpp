/*
 * Runs each captured PCM chunk through the meter window, the encoder and the chunk handler, all
 * inside the input's callback. The loop thread opens and closes the capture and polls the level;
 * the mutex covers only the meter, and the chunk number is atomic.
 */
#include "audio/TAudioSender.h"

#include <algorithm>

#include "audio/AudioLevel.h"

namespace kiv {

TAudioSender::TAudioSender(std::unique_ptr<AudioInput> input) : input_(std::move(input)) {}

TAudioSender::~TAudioSender() {
    closeCapture();
}

bool TAudioSender::openCapture(std::string& error) {
    // With no input this returns false and leaves `error` as it was; an open capture returns true
    // without a second start.
    if (!input_ || captureOpen_) return captureOpen_;
    captureOpen_ = input_->start(
        [this](std::span<const std::int16_t, room_codec::kChunkSamples> pcm) { onPcm(pcm); },
        error);
    return captureOpen_;
}

void TAudioSender::closeCapture() {
    if (input_ && captureOpen_) input_->stop();
    captureOpen_ = false;
    // A closed microphone shows no level, not the last one it had.
    std::lock_guard lock(meterMutex_);
    meterReady_ = false;
}

std::optional<int> TAudioSender::meterPeak() {
    std::unique_lock lock(meterMutex_, std::try_to_lock);
    if (!lock.owns_lock() || !meterReady_) return std::nullopt;
    return audioPeak(meterWindow_);
}

void TAudioSender::onPcm(std::span<const std::int16_t, room_codec::kChunkSamples> pcm) {
    {
        std::lock_guard lock(meterMutex_);
        std::copy(pcm.end() - kMeterSamples, pcm.end(), meterWindow_.begin());
        meterReady_ = true;
    }
    // The number moves on even when encoding or the handler throws: if chunk 7 fails, the next one
    // is still 8.
    const std::int32_t number = nextChunk_;
    try {
        const std::vector<std::uint8_t> encoded = encoder_.encode(pcm);
        if (onChunk_) onChunk_(number, encoded);
    } catch (const std::exception&) {
        // Nothing may leave the device's thread; the chunk is simply not sent.
    }
    nextChunk_ = number + 1;
}

}  // namespace kiv
