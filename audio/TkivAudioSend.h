#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "foundation/EventLoop.h"
#include "foundation/GetTick.h"
#include "foundation/Timer.h"

namespace kiv {

class TAudioSender;
class TkivAudioRecv;

// The publishing side's audio: while started it captures, encodes and hands each chunk as an
// audio packet to the packet event, stamped with a clock that never repeats a millisecond, and
// tells its level listeners (the own video panel) the microphone level ten times a second.
// Everything but the packet event belongs to the loop's thread; the packet event runs on the
// capture thread and goes straight into the media transport.
class TkivAudioSend {
public:
    // Makes the input device of a new chain; empty when the machine has none.
    using InputFactory = std::function<std::unique_ptr<AudioInput>()>;
    using PacketHandler = std::function<void(std::span<const std::uint8_t> packet)>;

    static constexpr std::uint32_t kLevelIntervalMs = 100;

    TkivAudioSend(EventLoop& loop, InputFactory inputs);
    ~TkivAudioSend();
    TkivAudioSend(const TkivAudioSend&) = delete;
    TkivAudioSend& operator=(const TkivAudioSend&) = delete;

    // Builds a new chain (chunk numbers from 0) and opens its capture when there is an input.
    void start(std::int32_t userId, std::string nickname, std::uint16_t serverPort,
               std::uint32_t serverAddress);
    // Closes the capture before the chain goes, so no chunk runs into a freed chain.
    void stop();
    // Opens or closes the capture of the current chain; numbering goes on across it.
    void enableMicrophone(bool on);

    void addLevelListener(TkivAudioRecv* listener);
    void removeLevelListener(TkivAudioRecv* listener);

    // Set before start.
    void setPacketEvent(PacketHandler handler) { onPacket_ = std::move(handler); }

    bool hasAudio() const { return static_cast<bool>(inputs_); }
    bool running() const { return running_; }
    bool hasSent() const { return hasSent_; }
    bool microphoneOpen() const;
    std::int32_t userId() const { return userId_; }
    // What the input device said when it last refused to open; empty when it did not.
    const std::string& deviceError() const { return deviceError_; }

private:
    void onChunk(std::int32_t chunkNumber, std::span<const std::uint8_t> encoded);
    void onLevelTimer();

    EventLoop& loop_;
    InputFactory inputs_;
    PacketHandler onPacket_;
    std::int32_t userId_ = 0;
    std::string nickname_;  // kept for the owner
    std::uint32_t serverAddress_ = 0;
    std::uint16_t serverPort_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> hasSent_{false};
    std::string deviceError_;
    std::vector<TkivAudioRecv*> listeners_;
    std::unique_ptr<Timer> levelTimer_;
    std::unique_ptr<TGetTick> clock_;  // read on the capture thread only while it runs
    std::unique_ptr<TAudioSender> chain_;
};

}  // namespace kiv
