/*
 * Runs sound from an input through the send and receive clients and a local link to an output, and
 * measures the delay between two recordings. runAudioLoop registers both clients on the loop
 * thread, opens the output, then the receiver and the sender, lets them run for the given times
 * and fills a report. TimedInput stamps the first captured chunk and the output callback stamps
 * the first block asked for, which puts both ends on one steady clock. bestLag works apart from
 * this, on two sample buffers.
 */
#include "tools/kivaudioloop/AudioLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include "audio/PlayoutMixer.h"
#include "audio/RoomCodec.h"
#include "audio/TkivAudioSend.h"
#include "foundation/DeploySettings.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "media/kivMediaUdp.h"
#include "protocol/MediaMessages.h"
#include "tools/kivaudioloop/MediaLink.h"

namespace kiv {
namespace {

using Clock = std::chrono::steady_clock;

// The input of the loop, noting when its first chunk was handed over; the note outlives the
// device, which goes with the sender's chain.
class TimedInput final : public AudioInput {
public:
    TimedInput(std::unique_ptr<AudioInput> inner, std::atomic<Clock::rep>& first)
        : inner_(std::move(inner)), first_(first) {}
    bool start(ChunkHandler onChunk, std::string& error) override {
        return inner_->start(
            [this, onChunk = std::move(onChunk)](
                std::span<const std::int16_t, room_codec::kChunkSamples> pcm) {
                // The exchange succeeds only while the stamp is still 0, so later chunks leave the
                // first time alone.
                Clock::rep none = 0;
                first_.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
                onChunk(pcm);
            },
            error);
    }
    void stop() override { inner_->stop(); }

private:
    std::unique_ptr<AudioInput> inner_;
    // Refers to a variable of runAudioLoop declared before the sender, so it is still there when
    // the sender and this device are destroyed.
    std::atomic<Clock::rep>& first_;
};

constexpr std::int32_t kSpeakerId = 0;  // the room publishes as user 0
constexpr std::int32_t kLoginKey = 1;

}  // namespace

AudioLoopReport runAudioLoop(AudioLoopSetup setup) {
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    AudioLoopReport report;
    PollEventLoop loop;
    MediaLink link;
    PlayoutMixer mixer;
    TkivSendUDP sendUdp(loop, std::string(deploy_defaults::kScrambleKey));
    TkivRecvUDP recvUdp(loop, std::string(deploy_defaults::kScrambleKey));
    TkivAudioRecv audioRecv(loop, [&mixer] { return mixer.addSource(); });
    std::atomic<Clock::rep> firstChunk{0};
    auto timedInput = std::make_unique<TimedInput>(std::move(setup.input), firstChunk);
    // The factory gives its one input away, so a second call would return null: this sender can
    // open its device once.
    TkivAudioSend audioSend(
        loop, [&timedInput]() -> std::unique_ptr<AudioInput> { return std::move(timedInput); });
    std::atomic<std::uint64_t> sent{0};
    audioSend.setPacketEvent([&](std::span<const std::uint8_t> packet) {
        // Counts only the packets that send() accepted; this becomes chunksSent in the report.
        if (sendUdp.send(kAudioChannel, packet)) ++sent;
    });
    recvUdp.OnAVPack = [&](TkivRecvUDP&, std::uint8_t channel,
                           std::span<const std::uint8_t> payload) {
        if (channel == kAudioChannel) audioRecv.packetIn(payload);
    };
    // The optional path sits in front of the link on the publishing side only; the receiver always
    // uses the link's own port.
    const std::uint16_t publisherPort =
        setup.publisherPath ? setup.publisherPath(link.port()) : link.port();
    // Declared after the loop and the clients, so it is destroyed before them. From here on the
    // clients are started, queried and stopped through thread.call.
    LoopThread thread(loop);

    thread.call([&] {
        sendUdp.start(kSpeakerId, "0", kLoginKey, publisherPort, loopback);
        recvUdp.start(kSpeakerId, "0", kLoginKey, true, false, link.port(), loopback, false);
    });
    const auto registered = [&] {
        return thread.call([&] {
            // client() is tested before it is used, since the receiver may not have one yet.
            return sendUdp.state() == MediaClientState::Connected && recvUdp.client() &&
                   recvUdp.client()->connected();
        });
    };
    // Registration is retried every 2 s; a lossy path may need a few.
    const auto giveUp = Clock::now() + std::chrono::seconds(15);
    while (!registered()) {
        if (Clock::now() > giveUp) throw std::runtime_error("the clients did not register");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The subscription reaches the link right after the receiver's registration.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::atomic<bool> earStarted{false};
    std::string error;
    if (!setup.output->start(
            [&](std::span<std::int16_t> block) {
                // exchange returns the old value, so only the first block sets earStart.
                if (!earStarted.exchange(true)) report.earStart = Clock::now();
                mixer.mix(block);
            },
            error))
        throw std::runtime_error("output: " + error);
    // The receiver starts before the sender, so it is already running when the first packet
    // leaves.
    thread.call([&] {
        audioRecv.setLowLatency(setup.lowLatency);
        audioRecv.start(kSpeakerId, "0", link.port(), loopback, false);
        audioSend.start(kSpeakerId, "0", publisherPort, loopback);
    });
    if (!audioSend.deviceError().empty())
        throw std::runtime_error("input: " + audioSend.deviceError());

    std::this_thread::sleep_for(setup.speakFor);
    thread.call([&] { audioSend.stop(); });
    // Only the sender has stopped; the output plays on for tailFor so that sound still under way
    // or buffered is heard.
    std::this_thread::sleep_for(setup.tailFor);
    setup.output->stop();

    thread.call([&] {
        report.received = audioRecv.counters();
        report.finalDelayMs = audioRecv.maxCacheTick();
        // Without a source the underrun and overflow figures keep the report's initial values.
        if (PlayoutSource* source = audioRecv.source()) {
            report.underruns = source->underruns();
            report.overflows = source->overflows();
        }
        audioRecv.stop();
        recvUdp.stop();
        sendUdp.stop();
    });
    report.chunksSent = sent;
    // Zero means that no chunk came, and mouthStart is then left alone. Otherwise the stamp moves
    // back 100 ms: a chunk handed over at 5.000 s gives 4.900 s.
    if (firstChunk != 0)
        report.mouthStart =
            Clock::time_point(Clock::duration(firstChunk.load())) - std::chrono::milliseconds(100);
    return report;
}

// Returns by how many samples heard trails spoken. A coarse search over 1 ms peaks finds the
// neighbourhood, and a fine one on the samples settles it, which avoids correlating the full
// signals at every lag. Silence, or a signal shorter than one envelope step, gives nullopt.
std::optional<std::int64_t> bestLag(std::span<const std::int16_t> spoken,
                                    std::span<const std::int16_t> heard, std::int64_t maxLag) {
    constexpr std::size_t kEnvelope = room_codec::kSampleRate / 1000;
    const auto envelope = [](std::span<const std::int16_t> pcm) {
        // At 16 kHz a step is 16 samples; 100 samples give 6 peaks and the last 4 are left out.
        std::vector<double> out(pcm.size() / kEnvelope);
        for (std::size_t i = 0; i < out.size(); ++i) {
            int peak = 0;
            for (std::size_t k = 0; k < kEnvelope; ++k)
                peak = std::max(peak, std::abs(static_cast<int>(pcm[i * kEnvelope + k])));
            out[i] = peak;
        }
        return out;
    };
    const std::vector<double> a = envelope(spoken);
    const std::vector<double> b = envelope(heard);
    const auto correlate = [](const auto& x, const auto& y, std::int64_t lag) {
        double sum = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::int64_t j = static_cast<std::int64_t>(i) + lag;
            // Samples shifted outside the other signal add nothing, and the sum is not scaled for
            // the overlap.
            if (j < 0 || j >= static_cast<std::int64_t>(y.size())) continue;
            sum += static_cast<double>(x[i]) * static_cast<double>(y[static_cast<std::size_t>(j)]);
        }
        return sum;
    };
    double best = 0;
    std::optional<std::int64_t> coarse;
    for (std::int64_t lag = 0; lag <= maxLag / static_cast<std::int64_t>(kEnvelope); ++lag) {
        const double c = correlate(a, b, lag);
        // Strictly greater than a start of 0: silence never sets coarse, and of equal lags the
        // smallest wins.
        if (c > best) {
            best = c;
            coarse = lag;
        }
    }
    if (!coarse) return std::nullopt;
    // To the sample, on the signals themselves, within the envelope step around the best.
    const std::int64_t centre = *coarse * static_cast<std::int64_t>(kEnvelope);
    std::optional<std::int64_t> fine;
    best = 0;
    // A coarse lag of 50 centres on sample 800 and tries 768 to 832; near zero the range is cut at
    // 0. maxLag bounds only the coarse search.
    for (std::int64_t lag = std::max<std::int64_t>(0, centre - 2 * kEnvelope);
         lag <= centre + 2 * static_cast<std::int64_t>(kEnvelope); ++lag) {
        const double c = correlate(spoken, heard, lag);
        // Signed samples can correlate below zero, so the first lag is taken whatever its sum and
        // a result is certain.
        if (!fine || c > best) {
            best = c;
            fine = lag;
        }
    }
    return fine;
}

}  // namespace kiv
