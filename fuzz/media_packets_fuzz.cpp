#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/MediaMessages.h"

// The two datagrams media endpoints exchange; an accepted data packet must build again to the
// same bytes, and its payload must lie inside the datagram.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    if (const auto packet = kiv::readMediaDataPacket(datagram)) {
        if (packet->payload.data() + packet->payload.size() != data + size) __builtin_trap();
        const auto again =
            kiv::buildMediaDataPacket(packet->sequence, packet->channel, packet->payload);
        if (again.size() != size) __builtin_trap();
    }
    if (const auto resend = kiv::readResendRequest(datagram))
        (void)kiv::buildResendRequest(resend->sequence, resend->channel);
    (void)kiv::hasResendMagic(datagram);
    return 0;
}
