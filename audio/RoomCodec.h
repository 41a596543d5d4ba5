#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace kiv {

// The room format's codec: Opus, 16 kHz mono, 32 kbit/s constant bit rate. One chunk is 100 ms,
// five 20 ms frames joined into one Opus packet, so its framing is Opus's own: the receiver
// splits it with the codec's packet parser, which checks every length against the bytes it got.
namespace room_codec {
constexpr int kSampleRate = 16000;
constexpr int kBitRate = 32000;
constexpr std::size_t kFrameSamples = 320;
constexpr std::size_t kFramesPerChunk = 5;
constexpr std::size_t kChunkSamples = kFrameSamples * kFramesPerChunk;
// What the encoder sends: five frames of 80 bytes at 32 kbit/s, the TOC and the frame count.
constexpr std::size_t kChunkBytes = kFramesPerChunk * 80 + 2;
// An Opus frame is at most 1275 bytes; a packet adds a TOC, a count and its length bytes.
constexpr std::size_t kMaxChunkBytes = kFramesPerChunk * (1275 + 2) + 2;
}  // namespace room_codec

using RoomChunkFrames = std::array<std::span<const std::uint8_t>, room_codec::kFramesPerChunk>;

// The five 20 ms frames of a chunk, or nothing when the bytes are not exactly one Opus packet
// of five 20 ms frames.
std::optional<RoomChunkFrames> splitRoomChunk(std::span<const std::uint8_t> chunk);

class RoomEncoder {
public:
    RoomEncoder();
    ~RoomEncoder();
    RoomEncoder(const RoomEncoder&) = delete;
    RoomEncoder& operator=(const RoomEncoder&) = delete;

    // One chunk of 100 ms of 16-bit PCM in, one chunk out.
    std::vector<std::uint8_t> encode(std::span<const std::int16_t, room_codec::kChunkSamples> pcm);

private:
    OpusEncoder* encoder_ = nullptr;
};

// One stream's decoder: chunks must come in play order, a missing chunk is simply skipped.
class RoomDecoder {
public:
    RoomDecoder();
    ~RoomDecoder();
    RoomDecoder(const RoomDecoder&) = delete;
    RoomDecoder& operator=(const RoomDecoder&) = delete;

    // False, and counted, for a chunk that cannot be split or decoded; `pcm` is then untouched.
    bool decode(std::span<const std::uint8_t> chunk,
                std::span<std::int16_t, room_codec::kChunkSamples> pcm);
    std::uint64_t droppedChunks() const { return dropped_; }

private:
    OpusDecoder* decoder_ = nullptr;
    std::uint64_t dropped_ = 0;
};

}  // namespace kiv
