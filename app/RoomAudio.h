#pragma once

#include <memory>
#include <string>

#include "audio/AudioDevices.h"
#include "audio/TkivAudioRecv.h"
#include "audio/TkivAudioSend.h"

namespace kiv {

class PlayoutMixer;

// The process's sound: one mixer that every room's mic panels play into, and the one output
// device the settings name, opened when the first member's sound starts. A second output
// stream per member would fail on plain ALSA hardware.
class RoomAudio {
public:
    explicit RoomAudio(AudioDeviceSettings devices);
    ~RoomAudio();
    RoomAudio(const RoomAudio&) = delete;
    RoomAudio& operator=(const RoomAudio&) = delete;

    // What a mic panel asks for a new stream. The factory keeps the mixer and the device
    // alive, so a window that outlives this object still plays.
    TkivAudioRecv::SourceFactory sources() const;
    // The own microphone as the settings name it, for the publisher.
    TkivAudioSend::InputFactory inputs() const;

    bool outputRunning() const;
    // Why the output device did not open; empty while it runs or has not been tried.
    std::string outputError() const;
    PlayoutMixer& mixer();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kiv
