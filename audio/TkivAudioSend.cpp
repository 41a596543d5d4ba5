/*
 * Joins a capture chain to the packet event: encoded chunks arrive in onChunk on the capture
 * thread, get a stamp and go out as packets, while a loop timer polls the chain's meter for the
 * listeners. onChunk uses the clock without a check, so the clock is made before the capture opens
 * and is freed only after it has been closed.
 */
#include "audio/TkivAudioSend.h"

#include <algorithm>

#include "audio/AudioLevel.h"
#include "audio/TAudioSender.h"
#include "audio/TkivAudioRecv.h"
#include "protocol/MediaMessages.h"

namespace kiv {

TkivAudioSend::TkivAudioSend(EventLoop& loop, InputFactory inputs)
    : loop_(loop), inputs_(std::move(inputs)) {}

TkivAudioSend::~TkivAudioSend() {
    stop();
}

void TkivAudioSend::start(std::int32_t userId, std::string nickname, std::uint16_t serverPort,
                          std::uint32_t serverAddress) {
    stop();
    userId_ = userId;
    nickname_ = std::move(nickname);
    serverPort_ = serverPort;
    serverAddress_ = serverAddress;
    levelTimer_ = std::make_unique<Timer>(loop_, [this] { onLevelTimer(); });
    levelTimer_->setInterval(kLevelIntervalMs);
    levelTimer_->start();
    clock_ = std::make_unique<TGetTick>(loop_);
    std::unique_ptr<AudioInput> input;
    if (inputs_) {
        try {
            input = inputs_();
        } catch (const std::exception& e) {
            // The chain is still built without an input, so the sender runs but captures nothing.
            deviceError_ = e.what();
        }
    }
    chain_ = std::make_unique<TAudioSender>(std::move(input));
    chain_->setChunkHandler([this](std::int32_t number, std::span<const std::uint8_t> encoded) {
        onChunk(number, encoded);
    });
    // This has to be set before the microphone opens, or onChunk would drop the first chunks.
    running_ = true;
    enableMicrophone(true);
}

void TkivAudioSend::stop() {
    running_ = false;
    levelTimer_.reset();
    if (chain_) chain_->closeCapture();
    chain_.reset();
    clock_.reset();
    hasSent_ = false;
}

void TkivAudioSend::enableMicrophone(bool on) {
    if (!chain_) return;
    if (!on) {
        chain_->closeCapture();
        return;
    }
    std::string error;
    // A missing input is no error here; the text changes only when an existing one fails to open.
    if (chain_->hasInput() && !chain_->openCapture(error)) deviceError_ = error;
}

bool TkivAudioSend::microphoneOpen() const {
    return chain_ && chain_->captureOpen();
}

void TkivAudioSend::addLevelListener(TkivAudioRecv* listener) {
    // A listener is kept once, so it hears each level once. The pointer is not owned and has to be
    // removed before its receiver is freed.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TkivAudioSend::removeLevelListener(TkivAudioRecv* listener) {
    std::erase(listeners_, listener);
}

void TkivAudioSend::onChunk(std::int32_t chunkNumber, std::span<const std::uint8_t> encoded) {
    if (!running_) return;
    const auto stamp = static_cast<std::int32_t>(clock_->next());
    const MediaRecord packet = buildAudioPacket(chunkNumber, stamp, encoded);
    hasSent_ = true;
    if (onPacket_) onPacket_(packet);
}

void TkivAudioSend::onLevelTimer() {
    if (!hasSent_ || !chain_) return;
    const std::optional<int> peak = chain_->meterPeak();
    // The capture is closed, has no chunk yet or is just rewriting the meter; this tick passes
    // without a report.
    if (!peak) return;
    const int level = audioLevel(*peak);
    // A listener may remove itself while it is told.
    const std::vector<TkivAudioRecv*> listeners = listeners_;
    for (TkivAudioRecv* listener : listeners) listener->reportLevel(level);
}

}  // namespace kiv
