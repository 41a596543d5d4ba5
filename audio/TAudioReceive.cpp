/*
 * Turns one room-format chunk into PCM, keeps its tail for the level meter and pushes it,
 * lengthened or shortened at the front, into the playout source. The same samples go to OnAudioOut
 * when it is set. A failed decode returns before the meter or the source is touched, so meterPeak
 * goes on answering from the last good chunk.
 */
#include "audio/TAudioReceive.h"

#include <algorithm>
#include <vector>

#include "audio/AudioLevel.h"
#include "audio/PlayoutMixer.h"

namespace kiv {

namespace {
constexpr std::size_t kSamplesPerMs = room_codec::kSampleRate / 1000;
}

TAudioReceive::TAudioReceive(std::shared_ptr<PlayoutSource> source) : source_(std::move(source)) {
    try {
        decoder_ = std::make_unique<RoomDecoder>();
    } catch (const std::exception&) {
        // The member is simply not heard; the others go on.
    }
}

TAudioReceive::~TAudioReceive() = default;

bool TAudioReceive::play(std::span<const std::uint8_t> chunk, std::int32_t adjustMs) {
    if (!audioActive()) return false;
    std::array<std::int16_t, room_codec::kChunkSamples> pcm;
    if (!decoder_->decode(chunk, pcm)) return false;
    std::copy(pcm.end() - kMeterSamples, pcm.end(), meterWindow_.begin());
    meterReady_ = true;
    if (adjustMs > 0) {
        const std::vector<std::int16_t> silence(
            std::min<std::size_t>(adjustMs * kSamplesPerMs, room_codec::kChunkSamples), 0);
        source_->push(silence);
        if (OnAudioOut) OnAudioOut(silence);
    }
    // Widening before the negation keeps even the lowest 32-bit value from overflowing. A cut as
    // long as the chunk leaves an empty span, yet play still returns true.
    const std::size_t skip =
        adjustMs < 0 ? std::min<std::size_t>(-static_cast<std::int64_t>(adjustMs) * kSamplesPerMs,
                                             room_codec::kChunkSamples)
                     : 0;
    const std::span<const std::int16_t> played = std::span(pcm).subspan(skip);
    source_->push(played);
    if (OnAudioOut) OnAudioOut(played);
    return true;
}

std::optional<int> TAudioReceive::meterPeak() const {
    if (!meterReady_) return std::nullopt;
    return audioPeak(std::span(meterWindow_).first(kLevelSamples));
}

}  // namespace kiv
