#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kiv {

class PlayoutSource;

// Every receiver of the process plays into one output stream: the mixer sums the streams with
// saturation, each at its own volume. Opening one output device per member fails on plain ALSA
// hardware after the first stream and costs a thread each.
//
// Sources are fed from the loop thread; `mix` runs on the output device's thread.
class PlayoutMixer {
public:
    PlayoutMixer();
    ~PlayoutMixer();
    PlayoutMixer(const PlayoutMixer&) = delete;
    PlayoutMixer& operator=(const PlayoutMixer&) = delete;

    // A new stream in the mix; it leaves the mix when the last reference goes.
    std::shared_ptr<PlayoutSource> addSource();

    // Fills `out` with the sum of every source's next samples; a source with too little buffered
    // gives what it has and counts an underrun.
    //
    // A source that starts, or that has run dry, plays silence for its reserve after its first
    // samples come and only then plays them, so that it keeps that much sound ahead of the
    // device from then on: the caches hand over whole chunks just when they are due, and a
    // stream started on a calm loop would otherwise hold no more than what is left of the
    // device's block, and run dry whenever a tick came a few milliseconds late. The wait after a
    // start is no underrun.
    //
    // 60 ms unless the source asks otherwise: one 20 ms device block (where the device's pulls
    // fall against the chunks' cadence), the cache's 10 ms tick, and 30 ms of lateness of the
    // loop thread, which takes most of the late ticks of a loaded client that paints in
    // software. A stall longer than that still leaves the stream dry once; it then waits for
    // its reserve behind the late chunk, and so keeps the stall's length in reserve as well.
    static constexpr std::size_t kReserveSamples = 960;  // 60 ms at 16 kHz
    void mix(std::span<std::int16_t> out);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// One stream in the mix.
class PlayoutSource {
public:
    virtual ~PlayoutSource() = default;

    // Decoded 16 kHz mono PCM, in play order. What does not fit in the source's buffer (a few
    // chunks' worth) is dropped and counted, never blocks the caller.
    virtual void push(std::span<const std::int16_t> pcm) = 0;

    // 0 to 200 percent; 100 plays the stream as it came.
    virtual void setVolume(int percent) = 0;

    // The silence played before the stream's samples after it starts or runs dry, in samples
    // (see PlayoutMixer); from the next start or gap on.
    virtual void setReserve(std::size_t samples) = 0;

    virtual std::uint64_t underruns() const = 0;
    virtual std::uint64_t overflows() const = 0;
};

}  // namespace kiv
