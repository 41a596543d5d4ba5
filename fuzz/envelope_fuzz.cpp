// Opens arbitrary bytes as a received hall or room message.
#include <cstddef>
#include <cstdint>

#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kiv::TEncrypt cipher("0123456789abcdef0123456789abcdef");
    const auto record = kiv::openRecord(cipher, {data, size});
    // Refused input is a normal outcome. A record that opens must hold at least 8 bytes and a
    // command code from 0 up to, but not including, kCommandLimit.
    if (record) {
        const std::int32_t code = kiv::recordCommand(*record);
        if (record->size() < 8 || code < 0 || code >= kiv::kCommandLimit) __builtin_trap();
    }
    return 0;
}
