/*
 * Captures and plays 16 kHz mono 16-bit sound through PortAudio. The input and output classes
 * differ mainly in the handler they pass on: start builds a stream object and keeps it only if it
 * opens, and stop destroys it. The stream takes a share in the process-wide PortAudio session
 * before it looks up its device, and gives it back after closing. While it is open, sound moves on
 * PortAudio's thread: captured samples are gathered into whole chunks for the handler, and
 * play-out blocks are zeroed before the handler fills them.
 */
#include "audio/PortAudioDevice.h"

#include <portaudio.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace kiv {

namespace {

// PortAudio has only a generic text for an unanticipated host error, so the host API's own message
// is appended when there is one.
std::string errorText(PaError code) {
    if (code == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0')
            return std::string(Pa_GetErrorText(code)) + ": " + host->errorText;
    }
    return Pa_GetErrorText(code);
}

// PortAudio is started once for the whole process however many streams and listings use it,
// and ended when the last of them is done.
class PortAudioLibrary {
public:
    PortAudioLibrary() {
        const std::lock_guard lock(mutex());
        if (users() == 0) {
            const PaError result = Pa_Initialize();
            if (result != paNoError)
                throw std::runtime_error("cannot start PortAudio: " + errorText(result));
        }
        // Raised only after a successful start: a constructor that throws runs no destructor, so
        // the count stays 0 and the next user tries Pa_Initialize again.
        ++users();
    }
    ~PortAudioLibrary() {
        const std::lock_guard lock(mutex());
        if (--users() == 0) Pa_Terminate();
    }
    // A copy would run the destructor a second time for one count and end PortAudio under streams
    // still open.
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

private:
    // A function-local static is built on first use, so the lock and the count work even for a
    // user created during static initialisation.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& users() {
        static int count = 0;  // guarded by mutex()
        return count;
    }
};

enum class Direction { Input, Output };

// The device's index, or paNoDevice with `error` set.
PaDeviceIndex findDevice(const std::string& name, Direction direction, std::string& error) {
    const char* what = direction == Direction::Input ? "input" : "output";
    if (name.empty()) {
        const PaDeviceIndex device = direction == Direction::Input ? Pa_GetDefaultInputDevice()
                                                                   : Pa_GetDefaultOutputDevice();
        if (device == paNoDevice) error = std::string("no ") + what + " device on this system";
        return device;
    }
    const PaDeviceIndex count = Pa_GetDeviceCount();
    // A negative count, PortAudio's error result, skips the loop and ends as a device not found.
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || name != info->name) continue;
        const int channels =
            direction == Direction::Input ? info->maxInputChannels : info->maxOutputChannels;
        // One name can appear more than once, for instance under several host APIs or as an
        // input-only entry; the first with channels in the wanted direction wins.
        if (channels > 0) return i;
    }
    error = std::string("no ") + what + " device named '" + name + "'";
    return paNoDevice;
}

}  // namespace

std::vector<AudioDeviceInfo> listAudioDevices() {
    // Held for the whole listing, because the info structures belong to PortAudio and die with it;
    // the strings are copied out before this goes.
    const PortAudioLibrary library;
    std::vector<AudioDeviceInfo> devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) throw std::runtime_error("cannot list audio devices: " + errorText(count));
    // With no default device this is paNoDevice, a negative value that matches no index below, so
    // no entry gets the flag.
    const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
    const PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr) continue;
        AudioDeviceInfo device;
        device.name = info->name;
        if (const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi)) device.hostApi = api->name;
        device.inputChannels = info->maxInputChannels;
        device.outputChannels = info->maxOutputChannels;
        device.defaultInput = i == defaultInput;
        device.defaultOutput = i == defaultOutput;
        devices.push_back(std::move(device));
    }
    return devices;
}

// One open PortAudio stream of room PCM in either direction; the callback runs on PortAudio's
// thread, and Pa_StopStream returns only after its last call.
class PortAudioStream {
public:
    explicit PortAudioStream(AudioInput::ChunkHandler onChunk) : onChunk_(std::move(onChunk)) {}
    explicit PortAudioStream(AudioOutput::FillHandler fill) : fill_(std::move(fill)) {}
    ~PortAudioStream() { close(); }
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    // On failure `error` is set, the PortAudio share is returned and stream_ is null, so the
    // destructor has nothing to close. The direction follows from which handler the constructor
    // was given.
    bool open(const std::string& deviceName, std::string& error) {
        const Direction direction = onChunk_ ? Direction::Input : Direction::Output;
        const char* what = direction == Direction::Input ? "input" : "output";
        try {
            library_.emplace();
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        const PaDeviceIndex device = findDevice(deviceName, direction, error);
        if (device == paNoDevice) {
            library_.reset();
            return false;
        }
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = 1;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = direction == Direction::Input ? info->defaultLowInputLatency
                                                                    : info->defaultLowOutputLatency;
        // Input asks for a whole chunk, 1600 samples or 100 ms; output asks for 320 samples or 20
        // ms, so that play-out is pulled in shorter steps.
        const unsigned long framesPerBuffer =
            direction == Direction::Input ? room_codec::kChunkSamples : kOutputBlockSamples;
        // A null parameter block makes the stream one-way. PortAudio keeps `this` for the
        // callback, so the object must stay at its address while the stream is open.
        PaError result = Pa_OpenStream(
            &stream_, direction == Direction::Input ? &parameters : nullptr,
            direction == Direction::Output ? &parameters : nullptr, room_codec::kSampleRate,
            framesPerBuffer, paNoFlag, &PortAudioStream::callback, this);
        if (result == paNoError) {
            result = Pa_StartStream(stream_);
            if (result != paNoError) {
                // An opened stream that would not start still holds the device and has to be
                // closed before the library share is returned.
                Pa_CloseStream(stream_);
                stream_ = nullptr;
            }
        } else {
            stream_ = nullptr;
        }
        if (result != paNoError) {
            // Composed before the library share goes, since info->name is PortAudio's memory and
            // the host error text is read from it too.
            error = std::string("cannot open ") + what + " device '" + info->name +
                    "': " + errorText(result);
            library_.reset();
            return false;
        }
        return true;
    }

    // The order matters: stopping ends the callbacks, so the handlers and the pending samples are
    // no longer in use when the object dies, and the library may end only after the stream is
    // closed. A second call does nothing.
    void close() {
        if (stream_ == nullptr) return;
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        library_.reset();
    }

private:
    static constexpr unsigned long kOutputBlockSamples = 320;

    // PortAudio passes a null buffer for the direction a stream lacks, so one callback serves
    // both.
    static int callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        auto* stream = static_cast<PortAudioStream*>(self);
        if (input != nullptr) stream->take(static_cast<const std::int16_t*>(input), frames);
        if (output != nullptr) {
            const std::span<std::int16_t> block(static_cast<std::int16_t*>(output), frames);
            // A handler that writes only part of the block, or nothing, thus leaves silence
            // instead of whatever the buffer held.
            std::fill(block.begin(), block.end(), 0);
            stream->fill_(block);
        }
        return paContinue;
    }

    // The host may hand over other buffer sizes than asked for; chunks are cut from them.
    void take(const std::int16_t* samples, unsigned long frames) {
        // With 1600-sample chunks and buffers of 1000, the first call leaves 1000 pending; the
        // second adds 600, hands over the full chunk and keeps the other 400 for the next. One
        // large buffer may yield several chunks.
        while (frames > 0) {
            const std::size_t n = std::min<std::size_t>(frames, pending_.size() - pendingSamples_);
            std::copy_n(samples, n,
                        pending_.begin() + static_cast<std::ptrdiff_t>(pendingSamples_));
            pendingSamples_ += n;
            samples += n;
            frames -= n;
            if (pendingSamples_ == pending_.size()) {
                // The handler sees the buffer that the next samples overwrite, so the contents are
                // valid only during the call.
                onChunk_(pending_);
                pendingSamples_ = 0;
            }
        }
    }

    AudioInput::ChunkHandler onChunk_;
    AudioOutput::FillHandler fill_;
    std::optional<PortAudioLibrary> library_;
    PaStream* stream_ = nullptr;
    std::array<std::int16_t, room_codec::kChunkSamples> pending_{};  // callback thread only
    std::size_t pendingSamples_ = 0;                                 // callback thread only
};

PortAudioInput::PortAudioInput(std::string deviceName) : deviceName_(std::move(deviceName)) {}

PortAudioInput::~PortAudioInput() {
    stop();
}

bool PortAudioInput::start(ChunkHandler onChunk, std::string& error) {
    if (stream_) {
        error = "capture has already started";
        return false;
    }
    // Kept local until it opens, so a failed start leaves stream_ null and may be tried again. The
    // handler can already run on PortAudio's thread before this method returns.
    auto stream = std::make_unique<PortAudioStream>(std::move(onChunk));
    if (!stream->open(deviceName_, error)) return false;
    stream_ = std::move(stream);
    return true;
}

void PortAudioInput::stop() {
    // Destroying the stream stops and closes it, so no chunk arrives after this returns. Without a
    // stream it does nothing.
    stream_.reset();
}

PortAudioOutput::PortAudioOutput(std::string deviceName) : deviceName_(std::move(deviceName)) {}

PortAudioOutput::~PortAudioOutput() {
    stop();
}

bool PortAudioOutput::start(FillHandler fill, std::string& error) {
    if (stream_) {
        error = "play-out has already started";
        return false;
    }
    // As for capture, the member is set only once the stream runs; the fill handler may be called
    // before that.
    auto stream = std::make_unique<PortAudioStream>(std::move(fill));
    if (!stream->open(deviceName_, error)) return false;
    stream_ = std::move(stream);
    return true;
}

void PortAudioOutput::stop() {
    stream_.reset();
}

}  // namespace kiv
