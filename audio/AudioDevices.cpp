/*
 * Turns the two configured device strings into device objects. Reading only copies the strings;
 * parseAudioDevice sorts a string into a kind and a name, and the make functions switch on that
 * kind. Parsing happens anew on each such call, so a bad string surfaces when a device is made,
 * not when the settings are read. hasAudioInput parses the same way but answers false where
 * makeAudioInput would throw.
 */
#include "audio/AudioDevices.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "audio/NullAudioDevice.h"
#include "audio/PortAudioDevice.h"
#include "audio/WavFileDevice.h"
#include "foundation/IniFile.h"

namespace kiv {

namespace {

constexpr std::string_view kSection = "Audio";
constexpr std::string_view kInputKey = "InputDevice";
constexpr std::string_view kOutputKey = "OutputDevice";
constexpr std::string_view kNull = "null";
constexpr std::string_view kFilePrefix = "file:";

// The size test must come first, because std::equal reads prefix.size() characters from text. The
// casts matter too: std::tolower is undefined for a negative char.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The result is a view into the caller's characters, so it lives no longer than they do; an
// all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

AudioDeviceSettings AudioDeviceSettings::read(const IniFile& config) {
    AudioDeviceSettings settings;
    settings.input = config.readString(kSection, kInputKey, "");
    settings.output = config.readString(kSection, kOutputKey, "");
    return settings;
}

AudioDeviceSettings AudioDeviceSettings::load(const std::filesystem::path& configFile) {
    return read(IniFile::load(configFile));
}

void AudioDeviceSettings::write(IniFile& config) const {
    config.writeString(kSection, kInputKey, input);
    config.writeString(kSection, kOutputKey, output);
}

AudioDeviceChoice parseAudioDevice(std::string_view setting) {
    setting = trimmed(setting);
    AudioDeviceChoice choice;
    // Equal length turns the prefix test into a whole-word match: "NULL" is the null device, while
    // "nullable" goes on to become a device name.
    if (setting.size() == kNull.size() && startsWithNoCase(setting, kNull)) {
        choice.kind = AudioDeviceChoice::Kind::Null;
    } else if (startsWithNoCase(setting, kFilePrefix)) {
        choice.kind = AudioDeviceChoice::Kind::File;
        // Trimmed a second time for blanks after the colon: " FILE: take.wav " gives "take.wav".
        choice.name = trimmed(setting.substr(kFilePrefix.size()));
        if (choice.name.empty())
            throw std::invalid_argument("audio device '" + std::string(setting) +
                                        "' names no file");
    } else {
        // Any other word is accepted here with the default System kind, so a misspelt device name
        // passes parsing.
        choice.name = setting;
    }
    return choice;
}

std::unique_ptr<AudioInput> makeAudioInput(const AudioDeviceSettings& settings) {
    const AudioDeviceChoice choice = parseAudioDevice(settings.input);
    switch (choice.kind) {
        case AudioDeviceChoice::Kind::Null:
            return std::make_unique<NullAudioInput>();
        case AudioDeviceChoice::Kind::File:
            return std::make_unique<WavFileInput>(choice.name);
        case AudioDeviceChoice::Kind::System:
            break;
    }
    return std::make_unique<PortAudioInput>(choice.name);
}

std::unique_ptr<AudioOutput> makeAudioOutput(const AudioDeviceSettings& settings) {
    const AudioDeviceChoice choice = parseAudioDevice(settings.output);
    switch (choice.kind) {
        case AudioDeviceChoice::Kind::Null:
            return std::make_unique<NullAudioOutput>();
        case AudioDeviceChoice::Kind::File:
            return std::make_unique<WavFileOutput>(choice.name);
        case AudioDeviceChoice::Kind::System:
            break;
    }
    return std::make_unique<PortAudioOutput>(choice.name);
}

bool hasAudioInput(const AudioDeviceSettings& settings) {
    AudioDeviceChoice choice;
    try {
        choice = parseAudioDevice(settings.input);
    } catch (const std::invalid_argument&) {
        // A malformed setting counts as having no input, so callers need no handler for it.
        return false;
    }
    switch (choice.kind) {
        case AudioDeviceChoice::Kind::Null:
            return false;
        case AudioDeviceChoice::Kind::File: {
            // With an error code the file test returns false on a failure instead of throwing.
            std::error_code ignored;
            return std::filesystem::is_regular_file(choice.name, ignored);
        }
        case AudioDeviceChoice::Kind::System:
            break;
    }
    std::vector<AudioDeviceInfo> devices;
    try {
        devices = listAudioDevices();
    } catch (const std::runtime_error&) {
        return false;
    }
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDeviceInfo& device) {
        // A named device must match exactly, case included; the channel test skips output-only
        // devices even if the name fits.
        return device.inputChannels > 0 &&
               (choice.name.empty() ? device.defaultInput : device.name == choice.name);
    });
}

}  // namespace kiv
