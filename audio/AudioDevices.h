#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "audio/AudioDevice.h"

namespace kiv {

class IniFile;

// Which devices a process captures from and plays to, as Config.ini [Audio] names them in
// InputDevice and OutputDevice: empty for the system's default device, a PortAudio device name,
// "null" for none, or "file:PATH" for a WAV file.
struct AudioDeviceSettings {
    std::string input;
    std::string output;

    static AudioDeviceSettings read(const IniFile& config);
    // Missing file or section: the system's defaults.
    static AudioDeviceSettings load(const std::filesystem::path& configFile);
    void write(IniFile& config) const;
};

// One setting taken apart.
struct AudioDeviceChoice {
    enum class Kind { System, Null, File };
    Kind kind = Kind::System;
    std::string name;  // the PortAudio device (empty: the default) or the WAV file's path
};

// "null" and the "file:" prefix in any case; a blank setting is the default device. Throws
// std::invalid_argument for "file:" without a path.
AudioDeviceChoice parseAudioDevice(std::string_view setting);

// The devices a setting names. Nothing is opened yet; a device that cannot be opened says so
// when it is started. Throw std::invalid_argument for a setting that names no device.
std::unique_ptr<AudioInput> makeAudioInput(const AudioDeviceSettings& settings);
std::unique_ptr<AudioOutput> makeAudioOutput(const AudioDeviceSettings& settings);

// Whether the process has something to capture from: a system device that exists (the default
// or the named one), or a WAV file that exists; never for null.
bool hasAudioInput(const AudioDeviceSettings& settings);

}  // namespace kiv
