#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// Fixed-layout little-endian records as they travel in messages and files. Text fields are
// SS[N]: one length byte (0..N) and N bytes of room, GBK on the wire, UTF-8 in memory.

// Fills a caller's buffer field by field and touches nothing else, so that several writers may
// fill one record in turn; records start zeroed (a new vector or a value-initialised array),
// which is how bytes that no field covers go out as zero. A field that does not fit the buffer
// is a layout fault and throws std::out_of_range; apart from the GBK conversion of texts,
// writing never allocates.
class RecordWriter {
public:
    explicit RecordWriter(std::span<std::uint8_t> buffer);

    void putU8(std::size_t offset, std::uint8_t value);
    void putI16(std::size_t offset, std::int16_t value);
    void putU16(std::size_t offset, std::uint16_t value);
    void putI32(std::size_t offset, std::int32_t value);
    void putU32(std::size_t offset, std::uint32_t value);
    void putI64(std::size_t offset, std::int64_t value);
    void putBytes(std::size_t offset, std::span<const std::uint8_t> bytes);

    // SS[maxBytes] (maxBytes at most 255) holding the GBK form of `utf8`, cut to maxBytes
    // without splitting a double-byte character.
    void putSs(std::size_t offset, std::size_t maxBytes, std::string_view utf8);
    // SS[maxBytes] holding raw bytes (encrypted text), cut to maxBytes.
    void putSsBytes(std::size_t offset, std::size_t maxBytes, std::string_view bytes);

private:
    std::uint8_t* field(std::size_t offset, std::size_t sizeBytes);
    template <typename T>
    void putLe(std::size_t offset, T value);

    std::span<std::uint8_t> buffer_;
};

// Reads fields of received bytes without ever reading past their end: a number that does not
// lie wholly within the bytes reads as 0, a text or byte field gives what lies within them.
class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }

    std::uint8_t getU8(std::size_t offset) const;
    std::int16_t getI16(std::size_t offset) const;
    std::uint16_t getU16(std::size_t offset) const;
    std::int32_t getI32(std::size_t offset) const;
    std::uint32_t getU32(std::size_t offset) const;
    std::int64_t getI64(std::size_t offset) const;
    std::string getBytes(std::size_t offset, std::size_t sizeBytes) const;

    // SS[maxBytes] as UTF-8; the length byte is trusted only up to maxBytes and the bytes
    // received.
    std::string getSs(std::size_t offset, std::size_t maxBytes) const;
    // SS[maxBytes] as raw bytes, under the same limits.
    std::string getSsBytes(std::size_t offset, std::size_t maxBytes) const;

    // How many of `count` entries of `entrySizeBytes` starting at `offset` were received
    // whole; a counted list stops at the last whole entry.
    std::size_t wholeEntries(std::size_t offset, std::size_t entrySizeBytes,
                             std::size_t count) const;

private:
    bool holds(std::size_t offset, std::size_t sizeBytes) const;
    template <typename T>
    T getLe(std::size_t offset) const;

    std::span<const std::uint8_t> bytes_;
};

}  // namespace kiv
