#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "transport/Socks5Wire.h"

// A proxy's reply to UDP ASSOCIATE: whatever it holds, the parser reads only within it, and
// it names a relay exactly when the head is usable and the reply whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> reply(data, size);
    const int headError =
        kiv::socks5ReplyHeadError(reply.first(std::min(size, kiv::kSocks5ReplyHeadBytes)));
    const auto relay = kiv::parseSocks5AssociateReply(reply);
    const bool usable = headError == 0 && size >= kiv::kSocks5ReplyBytes;
    if (relay.has_value() != usable) __builtin_trap();
    return 0;
}
