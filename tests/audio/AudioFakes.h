#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/PlayoutMixer.h"
#include "foundation/EventLoop.h"

namespace kiv::testing {

using Chunk = std::array<std::int16_t, room_codec::kChunkSamples>;

// A 500 Hz tone of the given peak, one chunk long.
inline Chunk toneChunk(int peak) {
    Chunk chunk{};
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<std::int16_t>(
            std::lround(peak * std::sin(2 * 3.14159265358979 * 500.0 * static_cast<double>(i) /
                                        room_codec::kSampleRate)));
    return chunk;
}

// A microphone the test speaks into chunk by chunk, on the test's thread. Every input device
// made from it delivers while started; what happens to devices goes into `log`.
struct FakeMicrophone {
    struct Input final : AudioInput {
        Input(FakeMicrophone& mic, int id) : mic_(mic), id_(id) {}
        ~Input() override { mic_.log.push_back("destroyed " + std::to_string(id_)); }
        bool start(ChunkHandler onChunk, std::string& error) override {
            mic_.log.push_back("start " + std::to_string(id_));
            if (!mic_.openError.empty()) {
                error = mic_.openError;
                return false;
            }
            handler_ = std::move(onChunk);
            mic_.current = this;
            return true;
        }
        void stop() override {
            mic_.log.push_back("stop " + std::to_string(id_));
            // A real device finishes the chunk it is delivering before its thread joins.
            if (handler_ && mic_.chunkInFlightAtStop) handler_(mic_.lastChunk);
            handler_ = nullptr;
            if (mic_.current == this) mic_.current = nullptr;
        }
        void deliver(const Chunk& chunk) {
            if (handler_) handler_(chunk);
        }

    private:
        FakeMicrophone& mic_;
        int id_;
        ChunkHandler handler_;
    };

    std::unique_ptr<AudioInput> make() { return std::make_unique<Input>(*this, ++made); }

    // Delivers one chunk to the started device, if any.
    void speak(const Chunk& chunk) {
        lastChunk = chunk;
        if (current) current->deliver(chunk);
    }

    Input* current = nullptr;
    int made = 0;
    std::string openError;
    bool chunkInFlightAtStop = false;
    Chunk lastChunk{};
    std::vector<std::string> log;
};

// A stream of the mixer that keeps what it is given.
struct RecordingSource final : PlayoutSource {
    void push(std::span<const std::int16_t> pcm) override {
        pushes.emplace_back(pcm.begin(), pcm.end());
        if (loop) pushedAt.push_back(loop->tick());
    }
    void setVolume(int percent) override { volume = percent; }
    void setReserve(std::size_t samples) override { reserve = samples; }
    std::uint64_t underruns() const override { return 0; }
    std::uint64_t overflows() const override { return 0; }

    std::vector<std::vector<std::int16_t>> pushes;
    int volume = 100;
    std::size_t reserve = PlayoutMixer::kReserveSamples;
    const EventLoop* loop = nullptr;  // when set, each push's tick goes into pushedAt
    std::vector<Tick> pushedAt;
};

}  // namespace kiv::testing
