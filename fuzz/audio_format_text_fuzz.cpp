#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audio/TAudioConfig.h"

// A format text comes from configuration files; whatever it holds, decoding either gives a
// format that writes back to the same bytes or gives nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = kiv::base64Decode(text)) {
        if (kiv::base64Encode(*bytes) != text) std::abort();
    }
    const auto format = kiv::WaveFormat::fromText(text);
    if (format) {
        const auto again = kiv::WaveFormat::fromBytes(format->bytes());
        if (!again || !(*again == *format)) std::abort();
    }
    auto config = kiv::TAudioConfig::forPlayout();
    config.setFormatText(std::string(text));
    try {
        (void)config.apply();
    } catch (const kiv::UnsupportedAudioFormat&) {
    }
    return 0;
}
