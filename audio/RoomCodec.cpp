/*
 * Turns 100 ms of PCM into one Opus packet of constant size and back. The encoder makes all five
 * frames in one call and pads the result up to the fixed size. The decoder first has the packet
 * checked by the same splitter that is offered to callers, and only then lets it reach the Opus
 * state, which carries over from chunk to chunk. Setup and encoding errors throw, while a bad
 * incoming chunk is only counted.
 */
#include "audio/RoomCodec.h"

#include <opus.h>

#include <algorithm>

#include <stdexcept>
#include <string>

namespace kiv {

using namespace room_codec;

namespace {

[[noreturn]] void fail(const char* what, int error) {
    throw std::runtime_error(std::string(what) + ": " + opus_strerror(error));
}

}  // namespace

// The returned spans point into `chunk` and are valid only as long as its bytes are.
std::optional<RoomChunkFrames> splitRoomChunk(std::span<const std::uint8_t> chunk) {
    if (chunk.empty() || chunk.size() > kMaxChunkBytes) return std::nullopt;
    const auto len = static_cast<opus_int32>(chunk.size());
    unsigned char toc = 0;
    // 48 is the most frames one Opus packet can hold (120 ms of 2.5 ms frames); the parser may
    // fill that many before the count is checked.
    const unsigned char* frames[48] = {};
    opus_int16 sizes[48] = {};
    int payloadOffset = 0;
    const int count = opus_packet_parse(chunk.data(), len, &toc, frames, sizes, &payloadOffset);
    if (count != static_cast<int>(kFramesPerChunk)) return std::nullopt;
    // The count alone is not enough: five 10 ms frames also parse, but give 160 samples each
    // instead of 320.
    if (opus_packet_get_samples_per_frame(chunk.data(), kSampleRate) !=
        static_cast<int>(kFrameSamples))
        return std::nullopt;
    if (opus_packet_get_nb_channels(chunk.data()) != 1) return std::nullopt;
    RoomChunkFrames out;
    for (std::size_t i = 0; i < kFramesPerChunk; ++i) {
        const std::size_t offset = static_cast<std::size_t>(frames[i] - chunk.data());
        const auto size = static_cast<std::size_t>(sizes[i]);
        // Written as a subtraction after the offset check, so that no sum can overflow.
        if (offset > chunk.size() || size > chunk.size() - offset) return std::nullopt;
        out[i] = chunk.subspan(offset, size);
    }
    return out;
}

RoomEncoder::RoomEncoder() {
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) fail("opus encoder", error);
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(kBitRate));
    opus_encoder_ctl(encoder_, OPUS_SET_VBR(0));
}

RoomEncoder::~RoomEncoder() {
    opus_encoder_destroy(encoder_);
}

std::vector<std::uint8_t> RoomEncoder::encode(std::span<const std::int16_t, kChunkSamples> pcm) {
    // The whole chunk in one call: for 100 ms the encoder makes five 20 ms frames itself, all
    // in one mode and bandwidth. Frames encoded one by one may switch mode between them (on
    // music, or voice with noise), and frames of different modes cannot share one packet.
    std::vector<std::uint8_t> chunk(kMaxChunkBytes);
    int size = opus_encode(encoder_, pcm.data(), static_cast<int>(kChunkSamples), chunk.data(),
                           static_cast<opus_int32>(chunk.size()));
    // The padding keeps the bit rate constant, and a chunk cut short then no longer parses.
    if (size >= 0 && size < static_cast<int>(kChunkBytes)) {
        // A packet of 390 bytes, say, grows to 402 in place; the buffer is already large enough.
        // An error replaces the size and is caught by the test below.
        const int padded =
            opus_packet_pad(chunk.data(), size, static_cast<opus_int32>(kChunkBytes));
        size = padded == OPUS_OK ? static_cast<int>(kChunkBytes) : padded;
    }
    if (size < 0) fail("opus encode", size);
    chunk.resize(static_cast<std::size_t>(size));
    return chunk;
}

RoomDecoder::RoomDecoder() {
    int error = OPUS_OK;
    decoder_ = opus_decoder_create(kSampleRate, 1, &error);
    if (error != OPUS_OK) fail("opus decoder", error);
}

RoomDecoder::~RoomDecoder() {
    opus_decoder_destroy(decoder_);
}

bool RoomDecoder::decode(std::span<const std::uint8_t> chunk,
                         std::span<std::int16_t, kChunkSamples> pcm) {
    if (!splitRoomChunk(chunk)) {
        ++dropped_;
        return false;
    }
    // Decoded into a local buffer first, so that a failure halfway leaves the caller's samples as
    // they were.
    std::array<std::int16_t, kChunkSamples> out;
    const int n = opus_decode(decoder_, chunk.data(), static_cast<opus_int32>(chunk.size()),
                              out.data(), static_cast<int>(kChunkSamples), 0);
    // Covers both a negative Opus error and a count other than 1600.
    if (n != static_cast<int>(kChunkSamples)) {
        ++dropped_;
        return false;
    }
    std::copy(out.begin(), out.end(), pcm.begin());
    return true;
}

}  // namespace kiv
