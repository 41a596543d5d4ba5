#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "audio/AudioDevice.h"
#include "audio/RoomCodec.h"

namespace kiv {

// The capture chain: the input device's 100 ms chunks are encoded into the room format and
// numbered, one packet's worth at a time. Encoding runs on the device's thread, where the
// chunk arrives; the owner frames and stamps what it gets there.
class TAudioSender {
public:
    // Runs on the capture thread for every encoded chunk, also when the owner is not sending:
    // the number counts chunks, not packets.
    using ChunkHandler =
        std::function<void(std::int32_t chunkNumber, std::span<const std::uint8_t> encoded)>;

    static constexpr std::size_t kMeterSamples = 32;

    // `input` may be none: a machine without an input device builds a chain that captures
    // nothing.
    explicit TAudioSender(std::unique_ptr<AudioInput> input);
    // Closes the capture first, so that no chunk runs into a chain being freed.
    ~TAudioSender();
    TAudioSender(const TAudioSender&) = delete;
    TAudioSender& operator=(const TAudioSender&) = delete;

    // Set before the capture opens.
    void setChunkHandler(ChunkHandler handler) { onChunk_ = std::move(handler); }

    // Loop thread. Opening an open capture or closing a closed one does nothing. False with
    // `error` set when the device refuses to open.
    bool openCapture(std::string& error);
    void closeCapture();
    bool captureOpen() const { return captureOpen_; }
    bool hasInput() const { return input_ != nullptr; }

    std::int32_t nextChunkNumber() const { return nextChunk_; }

    // The largest magnitude in the meter's window of the last captured chunk; nothing before
    // the first chunk since the capture opened, or while the capture thread rewrites the window
    // (a reader then skips one tick rather than wait on the capture).
    std::optional<int> meterPeak();

private:
    void onPcm(std::span<const std::int16_t, room_codec::kChunkSamples> pcm);

    ChunkHandler onChunk_;
    RoomEncoder encoder_;  // capture thread only, while the capture is open
    std::atomic<std::int32_t> nextChunk_{0};
    std::mutex meterMutex_;
    std::array<std::int16_t, kMeterSamples> meterWindow_{};  // guarded by meterMutex_
    bool meterReady_ = false;                                // guarded by meterMutex_
    bool captureOpen_ = false;
    std::unique_ptr<AudioInput> input_;
};

}  // namespace kiv
