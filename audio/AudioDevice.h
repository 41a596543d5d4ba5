#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "audio/RoomCodec.h"

namespace kiv {

// Every device of the program speaks the room's PCM: 16 kHz, mono, 16-bit samples. A device that
// cannot (a WAV file at another rate, a sound card that refuses the rate) converts at its edge or
// refuses with an error; nothing behind the interface sees another format.

// A capture device. It hands over whole 100 ms chunks (room_codec::kChunkSamples samples), the
// unit the encoder takes, on a thread of its own.
class AudioInput {
public:
    using ChunkHandler =
        std::function<void(std::span<const std::int16_t, room_codec::kChunkSamples>)>;

    virtual ~AudioInput() = default;

    // Opens the device and starts capture. False with `error` set when the device cannot be
    // opened; then no chunk is ever delivered.
    virtual bool start(ChunkHandler onChunk, std::string& error) = 0;

    // Stops capture. When it returns, no chunk handler runs and none will: the device's thread
    // has been joined or fenced. Safe to call when not started, and twice.
    virtual void stop() = 0;
};

// A play-out device. It pulls the samples it plays, in blocks of any size, on a thread of its
// own; what the fill function leaves unwritten is not played (the device zeroes the block first).
class AudioOutput {
public:
    using FillHandler = std::function<void(std::span<std::int16_t>)>;

    virtual ~AudioOutput() = default;

    // Opens the device and starts pulling. False with `error` set when it cannot be opened.
    virtual bool start(FillHandler fill, std::string& error) = 0;

    // Stops play-out. When it returns, the fill function runs no more.
    virtual void stop() = 0;
};

}  // namespace kiv
