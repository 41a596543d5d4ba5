#pragma once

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
    // A source that starts, or that has run dry, plays silence for `kReserveSamples` after its
    // first samples come and only then plays them, so that it keeps that much sound in reserve
    // ahead of the device from then on: the caches hand over whole chunks just when they are due,
    // and a stream started on a calm loop would otherwise hold no more than what is left of the
    // device's block, and run dry whenever a tick comes a few milliseconds late. 40 ms: one
    // 20 ms device block (the device may take its next block any time in its period) plus two
    // 10 ms loop ticks of lateness. The wait after a start is no underrun.
    static constexpr std::size_t kReserveSamples = 640;  // 40 ms at 16 kHz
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

    virtual std::uint64_t underruns() const = 0;
    virtual std::uint64_t overflows() const = 0;
};

}  // namespace kiv
