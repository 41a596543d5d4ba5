/*
 * Stores wave formats as base64 text and picks the codec for them. A format is written as a fixed
 * header plus extra bytes and then encoded; reading reverses both steps and gives nothing if
 * either fails. The chain choice maps a format to a codec and the PCM it yields, or throws,
 * whereas the configured format falls back to a default when its text cannot be read.
 */
#include "audio/TAudioConfig.h"

#include <array>

#include "foundation/WireRecord.h"

namespace kiv {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time. Characters outside the alphabet, '=' among them, map to -1, so the
// decoder has to handle padding before it looks a character up.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // Up to three bytes fill 24 bits from the top, missing ones staying zero. The single byte
        // 0x4D becomes 0x4D0000, whose six-bit parts 19 and 16 give "TQ", and two pads complete
        // "TQ==".
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Strict: line breaks, spaces, missing padding and any other character outside the alphabet make
// the whole text fail. Empty text is valid and gives no bytes.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t pads = 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only at the end of the last group, and only in its last two places.
                if (!last || k < 2) return std::nullopt;
                ++pads;
                // The pad still takes its six zero bits, so the bytes sit at the same places in
                // every group.
                v <<= 6;
                continue;
            }
            // A character after a pad, as in "TQ=A", is refused.
            if (pads != 0) return std::nullopt;
            const std::int8_t d = kDecodeTable[static_cast<unsigned char>(c)];
            if (d < 0) return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // Bits the padding hides must be zero, so that one byte string has one text.
        if (pads == 1 && (v & 0xFF) != 0) return std::nullopt;
        // With two pads only the top byte is real: "TR==" gives 0x4D1000, whose low 16 bits are
        // not zero, so it is refused in favour of "TQ==".
        if (pads == 2 && (v & 0xFFFF) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pads < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pads < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// The derived fields follow from the three arguments: 44100 Hz, 16 bits and 2 channels give a
// block of 4 bytes and 176400 bytes per second.
WaveFormat WaveFormat::pcm(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample,
                           std::uint16_t channels) {
    WaveFormat f;
    f.formatTag = kTagPcm;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.blockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    f.avgBytesPerSec = samplesPerSec * f.blockAlign;
    f.bitsPerSample = bitsPerSample;
    return f;
}

// The offsets here and in fromBytes must stay the same, or stored formats no longer read back. The
// count at 16 tells the reader how many extra bytes follow the header.
std::vector<std::uint8_t> WaveFormat::bytes() const {
    std::vector<std::uint8_t> out(kHeaderBytes + extra.size());
    RecordWriter w(out);
    w.putU16(0, formatTag);
    w.putU16(2, channels);
    w.putU32(4, samplesPerSec);
    w.putU32(8, avgBytesPerSec);
    w.putU16(12, blockAlign);
    w.putU16(14, bitsPerSample);
    w.putU16(16, static_cast<std::uint16_t>(extra.size()));
    w.putBytes(kHeaderBytes, extra);
    return out;
}

std::optional<WaveFormat> WaveFormat::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes) return std::nullopt;
    const RecordReader r(bytes);
    const std::size_t extraBytes = r.getU16(16);
    // The size check above keeps this subtraction from wrapping. Bytes beyond the announced extra
    // ones are ignored.
    if (bytes.size() - kHeaderBytes < extraBytes) return std::nullopt;
    WaveFormat f;
    f.formatTag = r.getU16(0);
    f.channels = r.getU16(2);
    f.samplesPerSec = r.getU32(4);
    f.avgBytesPerSec = r.getU32(8);
    f.blockAlign = r.getU16(12);
    f.bitsPerSample = r.getU16(14);
    const auto extraSpan = bytes.subspan(kHeaderBytes, extraBytes);
    f.extra.assign(extraSpan.begin(), extraSpan.end());
    return f;
}

std::string WaveFormat::toText() const {
    return base64Encode(bytes());
}

std::optional<WaveFormat> WaveFormat::fromText(std::string_view text) {
    const auto bytes = base64Decode(text);
    if (!bytes) return std::nullopt;
    return fromBytes(*bytes);
}

// A case that breaks out has a known tag but parameters its codec does not take; it ends in the
// same exception as an unknown tag, so a returned chain has both its codec and its PCM format set.
AudioChainFormat chainFormatFor(const WaveFormat& compressed) {
    AudioChainFormat chain;
    chain.compressed = compressed;
    switch (compressed.formatTag) {
        case WaveFormat::kTagRoom:
            // The room codec runs at one fixed rate with one channel, so other values are refused
            // rather than converted.
            if (compressed.channels != 1 || compressed.samplesPerSec != 16000) break;
            chain.codec = AudioCodecKind::Room;
            chain.pcm = WaveFormat::pcm(16000, 16, 1);
            return chain;
        case WaveFormat::kTagMp3:
            if (compressed.channels < 1 || compressed.channels > 2 || compressed.samplesPerSec == 0)
                break;
            chain.codec = AudioCodecKind::Mp3;
            // Decoded sound keeps the stream's own rate and channel count; only the sample size is
            // fixed, at 16 bits.
            chain.pcm = WaveFormat::pcm(compressed.samplesPerSec, 16, compressed.channels);
            return chain;
        case WaveFormat::kTagPcm:
            if (compressed.channels < 1 || compressed.channels > 2 ||
                compressed.samplesPerSec == 0 ||
                (compressed.bitsPerSample != 8 && compressed.bitsPerSample != 16))
                break;
            chain.codec = AudioCodecKind::Pcm;
            // Nothing to decode, so both ends of the chain have the same format, and 8-bit samples
            // stay 8-bit.
            chain.pcm = compressed;
            return chain;
        default:
            break;
    }
    throw UnsupportedAudioFormat("no audio codec for format tag " +
                                 std::to_string(compressed.formatTag) + ", " +
                                 std::to_string(compressed.channels) + " channel(s), " +
                                 std::to_string(compressed.samplesPerSec) + " Hz");
}

// Unreadable text is not reported: the caller gets 44.1 kHz 16-bit stereo PCM, which
// chainFormatFor accepts.
WaveFormat TAudioConfig::compressedFormat() const {
    if (auto f = WaveFormat::fromText(formatText_)) return *std::move(f);
    return WaveFormat::pcm(44100, 16, 2);
}

}  // namespace kiv
