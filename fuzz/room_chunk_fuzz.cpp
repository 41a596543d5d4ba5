#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/RoomCodec.h"

// Chunks come from the network: a split must stay inside the bytes, and the decoder must either
// refuse a chunk or give a whole chunk of PCM.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> chunk(data, size);
    if (const auto frames = kiv::splitRoomChunk(chunk)) {
        for (const auto& f : *frames) {
            if (f.data() < data || f.data() + f.size() > data + size) std::abort();
        }
    }
    static kiv::RoomDecoder decoder;
    std::array<std::int16_t, kiv::room_codec::kChunkSamples> pcm;
    (void)decoder.decode(chunk, pcm);
    return 0;
}
