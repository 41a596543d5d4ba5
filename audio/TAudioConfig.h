#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// A WAVEFORMATEX with the extra bytes that follow it, as it is written in a format text.
struct WaveFormat {
    static constexpr std::size_t kHeaderBytes = 18;
    static constexpr std::uint16_t kTagPcm = 0x0001;
    static constexpr std::uint16_t kTagMp3 = 0x0055;
    static constexpr std::uint16_t kTagRoom = 0x0401;

    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> extra;

    static WaveFormat pcm(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample,
                          std::uint16_t channels);

    // The 18 header bytes and the extra bytes; the size field is the number of extra bytes.
    std::vector<std::uint8_t> bytes() const;
    // Nothing when the bytes are shorter than the header or claim more extra bytes than they
    // carry; bytes past the claimed extra bytes are not part of the format.
    static std::optional<WaveFormat> fromBytes(std::span<const std::uint8_t> bytes);

    std::string toText() const;
    static std::optional<WaveFormat> fromText(std::string_view text);

    bool operator==(const WaveFormat&) const = default;
};

// Standard Base64 with "=" padding; anything else (other characters, a missing or misplaced
// pad, a length that is not a multiple of four, non-zero bits in the last symbol) gives nothing.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// What turns a chain's compressed format into PCM and back on our side.
enum class AudioCodecKind { Room, Mp3, Pcm };

// One chain's formats: what travels (compressed) and what the device side sees (PCM).
struct AudioChainFormat {
    WaveFormat compressed;
    WaveFormat pcm;
    AudioCodecKind codec = AudioCodecKind::Pcm;
};

// Raised when a format decodes but no codec of ours handles it.
class UnsupportedAudioFormat : public std::exception {
public:
    explicit UnsupportedAudioFormat(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// The codec for a compressed format, and the PCM format that codec pairs with it; throws
// UnsupportedAudioFormat for a tag or shape no codec of ours takes.
AudioChainFormat chainFormatFor(const WaveFormat& compressed);

// The format text of an audio chain and how it resolves. A capture chain that was never given
// a text uses the capture fallback (MP3); an empty text, or one that decodes to nothing, gives
// plain PCM 44100 Hz, 16-bit, stereo.
class TAudioConfig {
public:
    static constexpr std::string_view kRoomFormatText = "AQQBAIA+AACgDwAAQAACAAAA";
    static constexpr std::string_view kCaptureFallbackText =
        "VQABACJWAACgDwAAAQAAAAwAAQACAAAAaAABAHEF";

    static TAudioConfig forCapture() { return TAudioConfig(std::string(kCaptureFallbackText)); }
    static TAudioConfig forPlayout() { return TAudioConfig(std::string()); }

    void setFormatText(std::string text) { formatText_ = std::move(text); }
    const std::string& formatText() const { return formatText_; }

    std::int32_t captureDeviceId = -1;  // -1: the system's default device
    std::int32_t playoutDeviceId = -1;

    // The compressed format the text stands for, after the fallback rules.
    WaveFormat compressedFormat() const;
    // The compressed format with its codec and PCM side; throws UnsupportedAudioFormat.
    AudioChainFormat apply() const { return chainFormatFor(compressedFormat()); }

private:
    explicit TAudioConfig(std::string text) : formatText_(std::move(text)) {}

    std::string formatText_;
};

}  // namespace kiv
