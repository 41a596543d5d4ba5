/*
 * Follows an audio setting from the text of an INI file to a working device. The text is read into
 * an input and an output string, each string is parsed into a kind and a name, and the factories
 * turn that into a null, WAV file or PortAudio device. One test also runs a file input through to
 * its samples. The tests share no state, and those that need the disk make a TempFolder of their
 * own.
 */
#include "audio/AudioDevices.h"

#include <gtest/gtest.h>

#include "audio/NullAudioDevice.h"
#include "audio/PortAudioDevice.h"
#include "audio/WavFile.h"
#include "audio/WavFileDevice.h"
#include "foundation/IniFile.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using Kind = AudioDeviceChoice::Kind;

// A missing section or key reads as an empty string. Section and key names match in either case,
// and blanks around the equals sign and a CRLF ending are dropped, while quotes keep a trailing
// blank as part of the value.
TEST(AudioDeviceSettings, ReadsTheAudioSectionOfConfigIni) {
    const struct {
        const char* ini;
        const char* input;
        const char* output;
    } cases[] = {
        {"", "", ""},
        {"[Set]\nSkinIndex=1\n", "", ""},
        {"[Audio]\nInputDevice=file:/tmp/in.wav\nOutputDevice=null\n", "file:/tmp/in.wav", "null"},
        {"[audio]\r\ninputdevice = USB Headset: Audio (hw:1,0)\r\n", "USB Headset: Audio (hw:1,0)",
         ""},
        {"[Audio]\nOutputDevice=\"file: spaced name.wav \"\n", "", "file: spaced name.wav "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        const auto settings = AudioDeviceSettings::read(IniFile::loadFromBytes(c.ini));
        EXPECT_EQ(settings.input, c.input);
        EXPECT_EQ(settings.output, c.output);
    }
}

TEST(AudioDeviceSettings, WriteReadsBackAndKeepsTheRestOfTheFile) {
    TempFolder folder;
    folder.writeFile("Config.ini", "[Set]\nSkinIndex=2\n");
    auto config = IniFile::load(folder.path() / "Config.ini");
    AudioDeviceSettings{"file: a b.wav", "null"}.write(config);
    config.save();
    // Loading again from the path checks what reached the disk, not the object still in memory.
    const auto settings = AudioDeviceSettings::load(folder.path() / "Config.ini");
    EXPECT_EQ(settings.input, "file: a b.wav");
    EXPECT_EQ(settings.output, "null");
    EXPECT_EQ(IniFile::load(folder.path() / "Config.ini").readInt("Set", "SkinIndex", 0), 2);
    // A file that does not exist reads as two empty settings and does not throw.
    const auto missing = AudioDeviceSettings::load(folder.path() / "Absent.ini");
    EXPECT_EQ(missing.input, "");
    EXPECT_EQ(missing.output, "");
}

// The null keyword must be the whole trimmed text, so "nullsink" stays a system device name. The
// file prefix counts only at the start, so "profile:x" is a name too. Blanks around a path go, but
// those inside it stay.
TEST(AudioDeviceSettings, ParsesEachKindOfDevice) {
    const struct {
        const char* setting;
        Kind kind;
        const char* name;
    } cases[] = {
        {"", Kind::System, ""},
        {"   ", Kind::System, ""},
        {"null", Kind::Null, ""},
        {" NULL ", Kind::Null, ""},
        {"nullsink", Kind::System, "nullsink"},
        {"default", Kind::System, "default"},
        {"HDA Intel PCH: ALC892 Analog (hw:0,0)", Kind::System,
         "HDA Intel PCH: ALC892 Analog (hw:0,0)"},
        {"file:/tmp/in.wav", Kind::File, "/tmp/in.wav"},
        {"FILE:relative.wav", Kind::File, "relative.wav"},
        {"file: /tmp/with space.wav ", Kind::File, "/tmp/with space.wav"},
        {"profile:x", Kind::System, "profile:x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto choice = parseAudioDevice(c.setting);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.name, c.name);
    }
    // A prefix with no path left after trimming throws; it does not fall back to the system
    // device.
    EXPECT_THROW(parseAudioDevice("file:"), std::invalid_argument);
    EXPECT_THROW(parseAudioDevice("file:   "), std::invalid_argument);
}

TEST(AudioDeviceSettings, FactoriesMakeTheDeviceTheSettingNames) {
    const AudioDeviceSettings nulls{"null", "null"};
    EXPECT_NE(dynamic_cast<NullAudioInput*>(makeAudioInput(nulls).get()), nullptr);
    EXPECT_NE(dynamic_cast<NullAudioOutput*>(makeAudioOutput(nulls).get()), nullptr);
    // The test creates neither file, so making a device must not depend on the input being there.
    const AudioDeviceSettings files{"file:in.wav", "file:out.wav"};
    EXPECT_NE(dynamic_cast<WavFileInput*>(makeAudioInput(files).get()), nullptr);
    EXPECT_NE(dynamic_cast<WavFileOutput*>(makeAudioOutput(files).get()), nullptr);
    const AudioDeviceSettings system{"", "Some Card"};
    EXPECT_NE(dynamic_cast<PortAudioInput*>(makeAudioInput(system).get()), nullptr);
    EXPECT_NE(dynamic_cast<PortAudioOutput*>(makeAudioOutput(system).get()), nullptr);
    EXPECT_THROW(makeAudioInput({"file:", ""}), std::invalid_argument);
    EXPECT_THROW(makeAudioOutput({"", "FILE:"}), std::invalid_argument);
}

TEST(AudioDeviceSettings, FileSettingsCaptureAndPlayThroughTheirFiles) {
    TempFolder folder;
    const auto in = folder.path() / "in.wav";
    // 1600 samples are exactly one chunk, 100 ms at 16000 Hz. The handler's assign keeps only the
    // latest chunk, so a further one of other samples would fail the comparison.
    writeWav(in.string(), PcmSound{16000, 1, std::vector<std::int16_t>(1600, 42)});
    const AudioDeviceSettings settings{"file:" + in.string(), "null"};
    auto input = makeAudioInput(settings);
    std::vector<std::int16_t> got;
    std::string error;
    ASSERT_TRUE(input->start(
        [&](std::span<const std::int16_t, 1600> chunk) { got.assign(chunk.begin(), chunk.end()); },
        error))
        << error;
    // Waiting first lets the whole file arrive before the stop. The reference cast throws if the
    // factory made another type.
    dynamic_cast<WavFileInput&>(*input).waitFinished();
    input->stop();
    EXPECT_EQ(got, std::vector<std::int16_t>(1600, 42));
}

TEST(AudioDeviceSettings, HasAudioForAnExistingFileAndNeverForNull) {
    TempFolder folder;
    // The file has no bytes, so the expected true rests on its existence and not on valid WAV
    // content.
    folder.writeFile("in.wav", "");
    const struct {
        std::string input;
        bool has;
    } cases[] = {
        {"null", false},
        {"file:" + (folder.path() / "in.wav").string(), true},
        {"file:" + (folder.path() / "absent.wav").string(), false},
        {"file:" + folder.path().string(), false},
        {"file:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The bare prefix makes parseAudioDevice throw, yet here it must simply answer false, as a
        // folder does.
        EXPECT_EQ(hasAudioInput({c.input, ""}), c.has);
    }
}

}  // namespace
}  // namespace kiv
