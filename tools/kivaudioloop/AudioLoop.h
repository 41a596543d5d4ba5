#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/TkivAudioRecv.h"

namespace kiv {

// One speaker heard by one listener through the whole chain, in one process: input device ->
// TkivAudioSend -> TkivSendUDP -> media link -> TkivRecvUDP -> TkivAudioRecv -> mixer -> output
// device, on a poll loop of its own and real loopback sockets.
struct AudioLoopSetup {
    std::unique_ptr<AudioInput> input;
    std::unique_ptr<AudioOutput> output;
    bool lowLatency = false;
    // Where the publisher sends, given the link's port: the link itself, or something in front
    // of it (a lossy path).
    std::function<std::uint16_t(std::uint16_t linkPort)> publisherPath;
    // How long the input speaks, and how long the output goes on playing after it stopped.
    std::chrono::milliseconds speakFor{10000};
    std::chrono::milliseconds tailFor{1500};
};

struct AudioLoopReport {
    std::uint64_t chunksSent = 0;
    TkivAudioRecv::Counters received;
    std::uint64_t underruns = 0;
    std::uint64_t overflows = 0;
    std::int32_t finalDelayMs = 0;
    // When the first input sample was spoken (100 ms before its chunk was handed over) and
    // when the first output sample was pulled: with these, an offset between the two files
    // becomes a mouth-to-ear time.
    std::chrono::steady_clock::time_point mouthStart;
    std::chrono::steady_clock::time_point earStart;
};

// Throws std::runtime_error when a client cannot register with the link or a device does not
// start.
AudioLoopReport runAudioLoop(AudioLoopSetup setup);

// The lag, in samples, at which `heard` best matches `spoken` (heard[i + lag] ~ spoken[i]),
// searched from 0 to `maxLag`: first on 1 ms envelopes, then to the sample around the best.
// Nothing when the signals do not correlate.
std::optional<std::int64_t> bestLag(std::span<const std::int16_t> spoken,
                                    std::span<const std::int16_t> heard, std::int64_t maxLag);

}  // namespace kiv
