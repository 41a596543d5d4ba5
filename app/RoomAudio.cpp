/*
 * Shares one mixer and one lazily opened output device among the process's streams. A call of the
 * source factory opens the output if that was not tried yet and adds a source to the mixer, from
 * which the device's callback fills its buffers. Both factories hold the shared state, so it lives
 * on while a copy of either does.
 */
#include "app/RoomAudio.h"

#include <mutex>
#include <stdexcept>

#include "audio/PlayoutMixer.h"

namespace kiv {

struct RoomAudio::State {
    explicit State(AudioDeviceSettings settings) : devices(std::move(settings)) {}
    ~State() {
        // The output's callback uses a plain pointer to this State, so it is stopped while the
        // mixer still exists.
        if (output) output->stop();
    }

    // Tried once: a device that refused stays silent rather than being reopened for every
    // member.
    void openOutput() {
        std::lock_guard lock(mutex);
        if (tried) return;
        tried = true;
        try {
            output = makeAudioOutput(devices);
        } catch (const std::invalid_argument& e) {
            error = e.what();
            return;
        }
        if (!output->start([this](std::span<std::int16_t> out) { mixer.mix(out); }, error)) {
            // Dropping the refused output makes outputRunning report false; the error text stays
            // for outputError.
            output.reset();
        }
    }

    const AudioDeviceSettings devices;
    PlayoutMixer mixer;
    mutable std::mutex mutex;
    std::unique_ptr<AudioOutput> output;  // guarded by mutex; stopped before the mixer goes
    bool tried = false;                   // guarded by mutex
    std::string error;                    // guarded by mutex
};

RoomAudio::RoomAudio(AudioDeviceSettings devices)
    : state_(std::make_shared<State>(std::move(devices))) {}

RoomAudio::~RoomAudio() = default;

TkivAudioRecv::SourceFactory RoomAudio::sources() const {
    return [state = state_] {
        state->openOutput();
        return state->mixer.addSource();
    };
}

TkivAudioSend::InputFactory RoomAudio::inputs() const {
    // devices is const, so it is read without the mutex.
    return [state = state_] { return makeAudioInput(state->devices); };
}

bool RoomAudio::outputRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->output != nullptr;
}

std::string RoomAudio::outputError() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

PlayoutMixer& RoomAudio::mixer() {
    return state_->mixer;
}

}  // namespace kiv
