#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "audio/RoomCodec.h"

namespace kiv {

class PlayoutSource;

// One member's play-out chain: room-format chunks in play order are decoded and pushed into
// this receiver's stream of the process's mixer. It runs on the loop's thread, where the jitter
// cache hands out packets; decoding a chunk costs a fraction of a millisecond.
class TAudioReceive {
public:
    // The meter watches the newest samples of each decoded chunk, past the codec's start-up
    // delay; the level is taken from the start of that window.
    static constexpr std::size_t kMeterSamples = 128;
    static constexpr std::size_t kLevelSamples = 32;

    // No source, or a decoder that cannot be made: the chain stays closed and plays nothing.
    explicit TAudioReceive(std::shared_ptr<PlayoutSource> source);
    ~TAudioReceive();
    TAudioReceive(const TAudioReceive&) = delete;
    TAudioReceive& operator=(const TAudioReceive&) = delete;

    bool audioActive() const { return decoder_ != nullptr && source_ != nullptr; }

    // Decodes one chunk and plays it; false when the chain is closed or the chunk cannot be
    // split or decoded (dropped and counted, never played as noise). `adjustMs` moves the
    // sound by up to one chunk: above 0 that much silence plays first, below 0 that much of
    // the chunk's start is left out.
    bool play(std::span<const std::uint8_t> chunk, std::int32_t adjustMs = 0);

    // The largest magnitude of the first samples of the last decoded window; nothing before a
    // chunk was decoded.
    std::optional<int> meterPeak() const;

    std::uint64_t droppedChunks() const { return decoder_ ? decoder_->droppedChunks() : 0; }
    PlayoutSource* source() const { return source_.get(); }

    // Decoded PCM as it goes to the mixer, silence included; nothing in the room assigns it.
    std::function<void(std::span<const std::int16_t>)> OnAudioOut;

private:
    std::unique_ptr<RoomDecoder> decoder_;
    std::shared_ptr<PlayoutSource> source_;
    std::array<std::int16_t, kMeterSamples> meterWindow_{};
    bool meterReady_ = false;
};

}  // namespace kiv
