#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/MediaMessages.h"

// The audio packet and the video frame header as receivers read a media payload; the data
// they point at must end where the payload ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    if (const auto audio = kiv::readAudioPacket(payload)) {
        if (audio->data.data() + audio->data.size() != data + size) __builtin_trap();
        (void)kiv::buildAudioPacket(audio->chunkNumber, audio->timestamp, audio->data);
    }
    if (const auto header = kiv::readVideoFrameHeader(payload)) (void)header->keyFrame();
    if (const auto fragment = kiv::readVideoFragment(payload)) {
        if (fragment->data.data() + fragment->data.size() != data + size) __builtin_trap();
        (void)kiv::buildVideoFragment(fragment->header, fragment->data);
    }
    return 0;
}
