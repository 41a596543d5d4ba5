/*
 * Wraps records for the wire and unwraps them again. Opening a message turns a failed decryption
 * into an empty result, so callers handle bad input without exceptions.
 */
#include "transport/MessageEnvelope.h"

namespace kiv {

void sealRecord(const TEncrypt& cipher, std::span<const std::uint8_t> record,
                std::vector<std::uint8_t>& wire) {
    cipher.encrypt(record.data(), record.size(), wire);
}

std::optional<std::vector<std::uint8_t>> openRecord(const TEncrypt& cipher,
                                                    std::span<const std::uint8_t> wire) {
    std::vector<std::uint8_t> record;
    try {
        cipher.decrypt(wire.data(), wire.size(), record);
    } catch (const TEncryptError&) {
        return std::nullopt;
    }
    // Has to precede the reads below, which take four bytes each at offsets 0 and 4.
    if (record.size() < 8) return std::nullopt;
    const RecordReader reader(record);
    const std::int32_t code = reader.getI32(4);
    if (reader.getI32(0) != kMessageMagic || code < 0 || code >= kCommandLimit) return std::nullopt;
    return record;
}

std::vector<std::uint8_t> newRecord(std::int32_t code, std::size_t bytes) {
    std::vector<std::uint8_t> record(bytes);
    RecordWriter writer(record);
    writer.putI32(0, kMessageMagic);
    writer.putI32(4, code);
    return record;
}

// Checks neither length nor magic, so it relies on a record that openRecord or newRecord produced.
std::int32_t recordCommand(std::span<const std::uint8_t> record) {
    return RecordReader(record).getI32(4);
}

}  // namespace kiv
