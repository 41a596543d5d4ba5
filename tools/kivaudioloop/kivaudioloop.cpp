// kivaudioloop: plays a WAV file through the whole audio path of the room, on loopback, into
// another WAV file, and says how it went: how many chunks were sent and played, and how far
// the output lags the input.
//
//   kivaudioloop IN.wav OUT.wav [--low-latency]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "audio/WavFile.h"
#include "audio/WavFileDevice.h"
#include "tools/kivaudioloop/AudioLoop.h"

int main(int argc, char** argv) {
    using namespace kiv;
    if (argc < 3 || (argc == 4 && std::strcmp(argv[3], "--low-latency") != 0) || argc > 4) {
        std::fprintf(stderr, "usage: kivaudioloop IN.wav OUT.wav [--low-latency]\n");
        return 2;
    }
    try {
        const std::string in = argv[1];
        const std::string out = argv[2];
        const PcmSound spoken = toRoomPcm(readWav(in));
        AudioLoopSetup setup;
        setup.input = std::make_unique<WavFileInput>(in);
        setup.output = std::make_unique<WavFileOutput>(out);
        setup.lowLatency = argc == 4;
        // The whole file in whole chunks, and one more, so that the last chunk is handed over
        // before the microphone closes.
        const std::size_t chunks =
            (spoken.samples.size() + room_codec::kChunkSamples - 1) / room_codec::kChunkSamples;
        setup.speakFor = std::chrono::milliseconds((chunks + 1) * 100);
        const AudioLoopReport report = runAudioLoop(std::move(setup));

        std::printf(
            "path: input -> TkivAudioSend -> TkivSendUDP -> direct media link -> "
            "TkivRecvUDP -> TkivAudioRecv -> mixer -> output\n");
        std::printf("delay: %s\n", argc == 4 ? "low latency" : "fixed");
        std::printf("chunks sent %llu, played %llu, late %llu, undecodable %llu\n",
                    static_cast<unsigned long long>(report.chunksSent),
                    static_cast<unsigned long long>(report.received.played),
                    static_cast<unsigned long long>(report.received.late),
                    static_cast<unsigned long long>(report.received.undecodable));
        std::printf("cache delay at the end %d ms, underruns %llu\n", report.finalDelayMs,
                    static_cast<unsigned long long>(report.underruns));
        const PcmSound heard = readWav(out);
        if (const auto lag = bestLag(spoken.samples, heard.samples, 2 * room_codec::kSampleRate)) {
            const double offsetMs =
                std::chrono::duration<double, std::milli>(report.earStart - report.mouthStart)
                    .count();
            std::printf("mouth to ear %.0f ms\n",
                        offsetMs + static_cast<double>(*lag) * 1000.0 / room_codec::kSampleRate);
        } else {
            std::printf("mouth to ear: the output does not match the input\n");
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivaudioloop: %s\n", e.what());
        return 1;
    }
}
