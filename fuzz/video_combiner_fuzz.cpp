#include <cstddef>
#include <cstdint>
#include <span>

#include "media/TVideoCombinPackage.h"
#include "protocol/MediaMessages.h"

// Fragments one after another, each behind a two-byte little-endian length, glued as a receiver
// glues them. A released frame is exactly its header and its data length, inside the buffer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::TVideoCombinPackage combiner;
    std::span<const std::uint8_t> rest(data, size);
    while (rest.size() >= 2) {
        const std::size_t length = rest[0] | (static_cast<std::size_t>(rest[1]) << 8);
        rest = rest.subspan(2);
        const auto fragment = rest.first(length < rest.size() ? length : rest.size());
        rest = rest.subspan(fragment.size());
        const auto frame = combiner.add(fragment);
        if (!frame) continue;
        const auto header = kiv::readVideoFrameHeader(*frame);
        if (!header || header->dataLength < 0 ||
            frame->size() !=
                kiv::video_header::kBytes + static_cast<std::size_t>(header->dataLength) ||
            frame->size() > kiv::TVideoCombinPackage::kBufferBytes)
            __builtin_trap();
    }
    return 0;
}
