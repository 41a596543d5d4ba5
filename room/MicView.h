#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kiv {

// What a public mic receiver is started with. The login key and the media socket are the
// window's; the room decides who is shown and with which rights.
struct ReceiverStart {
    std::int32_t memberId = 0;
    std::string nickname;
    std::uint32_t mediaAddress = 0;
    std::uint16_t mediaPort = 0;
    bool mayKick = false;
    bool mayMute = false;
    bool mayAddTime = false;
    bool mayTakeOff = false;
    bool local = false;  // the own preview: no transport, pictures from the sender
};

// The own sender as the grant starts it: a small picture at a low rate toward the media
// server; the camera is the one the set-up wizard chose.
struct SenderStart {
    std::uint32_t mediaAddress = 0;
    std::uint16_t mediaPort = 0;
    std::int32_t videoMode = 1;  // 176 x 144
    std::int32_t captureFrameRate = 8;
    std::int32_t compressFrameRate = 100;
    bool audioOn = false;
};

// The room window's media side as the room's mic logic drives it: the three public mic
// receivers, the own sender and the private mic receivers. Mic indexes are 0..2. Faked in
// tests.
class MicView {
public:
    virtual ~MicView() = default;

    virtual void startReceiver(int mic, const ReceiverStart& start) = 0;
    virtual void stopReceiver(int mic) = 0;
    virtual void setReceiverMuted(int mic, bool muted) = 0;
    // The picture only; the transport keeps running.
    virtual void setReceiverPanelPaused(int mic, bool paused) = 0;
    // Pause all / resume all: the transport stops too.
    virtual void setReceiverAllPaused(int mic, bool paused) = 0;
    virtual void showMicTime(int mic, std::int32_t remainingMs) = 0;

    // The receiver's picture becomes the sender's preview, its audio the level listener.
    virtual void attachToSender(int mic) = 0;
    virtual void detachFromSender(int mic) = 0;
    virtual void startSender(const SenderStart& start) = 0;
    virtual void stopSender() = 0;
    virtual void setSenderAudio(bool on) = 0;

    virtual void closePrivateReceiver(std::int32_t memberId) = 0;

    // The mic queue changed: member ids, first in line first. Once per message that changed
    // it, not for each step in between.
    virtual void queueChanged(std::span<const std::int32_t> /*queue*/) {}
};

}  // namespace kiv
