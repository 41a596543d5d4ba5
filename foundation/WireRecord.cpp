/*
 * Writes and reads the numbers, raw bytes and length-prefixed texts of a record at byte offsets
 * the caller gives. Each write gets its target from field(), which throws when the range leaves
 * the buffer; the number getters go through getLe(), which gives 0 instead. putSs() and getSs()
 * add the GBK conversion and leave the layout to the raw SS methods. Neither class keeps a
 * position, so fields can be handled in any order.
 */
#include "foundation/WireRecord.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"

namespace kiv {
namespace {

constexpr std::size_t kMaxSsBytes = 255;  // what one length byte can count

void checkSsSize(std::size_t maxBytes) {
    if (maxBytes > kMaxSsBytes) throw std::out_of_range("SS field longer than 255 bytes");
}

}  // namespace

RecordWriter::RecordWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

std::uint8_t* RecordWriter::field(std::size_t offset, std::size_t sizeBytes) {
    // Subtracting after the offset check avoids the wrap that offset + sizeBytes could have; an
    // empty field exactly at the end passes.
    if (offset > buffer_.size() || sizeBytes > buffer_.size() - offset) {
        throw std::out_of_range("record field beyond the end of the record");
    }
    return buffer_.data() + offset;
}

template <typename T>
void RecordWriter::putLe(std::size_t offset, T value) {
    std::uint8_t* out = field(offset, sizeof(T));
    // Through the unsigned type a negative value keeps its two's complement bits: int16 -2 becomes
    // 0xFFFE and goes out as FE FF.
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void RecordWriter::putU8(std::size_t offset, std::uint8_t value) {
    putLe(offset, value);
}
void RecordWriter::putI16(std::size_t offset, std::int16_t value) {
    putLe(offset, value);
}
void RecordWriter::putU16(std::size_t offset, std::uint16_t value) {
    putLe(offset, value);
}
void RecordWriter::putI32(std::size_t offset, std::int32_t value) {
    putLe(offset, value);
}
void RecordWriter::putU32(std::size_t offset, std::uint32_t value) {
    putLe(offset, value);
}
void RecordWriter::putI64(std::size_t offset, std::int64_t value) {
    putLe(offset, value);
}

void RecordWriter::putBytes(std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), field(offset, bytes.size()));
}

void RecordWriter::putSs(std::size_t offset, std::size_t maxBytes, std::string_view utf8) {
    const std::string gbk = utf8ToGbk(utf8);
    // The cut happens here, at a character boundary, so the byte-wise cut in putSsBytes() finds
    // nothing left to remove.
    putSsBytes(offset, maxBytes, std::string_view(gbk).substr(0, gbkFitLength(gbk, maxBytes)));
}

void RecordWriter::putSsBytes(std::size_t offset, std::size_t maxBytes, std::string_view bytes) {
    // Checked first, so that maxBytes + 1 cannot wrap and the length fits its single byte.
    checkSsSize(maxBytes);
    std::uint8_t* out = field(offset, maxBytes + 1);
    const std::size_t length = std::min(bytes.size(), maxBytes);
    out[0] = static_cast<std::uint8_t>(length);
    std::copy_n(bytes.begin(), length, out + 1);
    // A field written twice must not keep the tail of the longer text.
    std::fill(out + 1 + length, out + 1 + maxBytes, std::uint8_t{0});
}

bool RecordReader::holds(std::size_t offset, std::size_t sizeBytes) const {
    return offset <= bytes_.size() && sizeBytes <= bytes_.size() - offset;
}

template <typename T>
T RecordReader::getLe(std::size_t offset) const {
    // All or nothing: a 4-byte number at offset 8 of 10 bytes gives 0, not a value built from two
    // bytes.
    if (!holds(offset, sizeof(T))) return 0;
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits |= static_cast<std::make_unsigned_t<T>>(
            static_cast<std::make_unsigned_t<T>>(bytes_[offset + i]) << (8 * i));
    }
    return static_cast<T>(bits);
}

std::uint8_t RecordReader::getU8(std::size_t offset) const {
    return getLe<std::uint8_t>(offset);
}
std::int16_t RecordReader::getI16(std::size_t offset) const {
    return getLe<std::int16_t>(offset);
}
std::uint16_t RecordReader::getU16(std::size_t offset) const {
    return getLe<std::uint16_t>(offset);
}
std::int32_t RecordReader::getI32(std::size_t offset) const {
    return getLe<std::int32_t>(offset);
}
std::uint32_t RecordReader::getU32(std::size_t offset) const {
    return getLe<std::uint32_t>(offset);
}
std::int64_t RecordReader::getI64(std::size_t offset) const {
    return getLe<std::int64_t>(offset);
}

std::string RecordReader::getBytes(std::size_t offset, std::size_t sizeBytes) const {
    if (offset >= bytes_.size()) return {};
    const auto available = bytes_.subspan(offset, std::min(sizeBytes, bytes_.size() - offset));
    return std::string(available.begin(), available.end());
}

std::string RecordReader::getSs(std::size_t offset, std::size_t maxBytes) const {
    return gbkToUtf8(getSsBytes(offset, maxBytes));
}

std::string RecordReader::getSsBytes(std::size_t offset, std::size_t maxBytes) const {
    if (offset >= bytes_.size()) return {};
    // A length byte of 200 in an SS[20] field counts as 20; getBytes() then trims to the bytes
    // received.
    const std::size_t length = std::min<std::size_t>(bytes_[offset], maxBytes);
    return getBytes(offset + 1, length);
}

std::size_t RecordReader::wholeEntries(std::size_t offset, std::size_t entrySizeBytes,
                                       std::size_t count) const {
    if (offset > bytes_.size()) return 0;
    // Entries without size take no room, so all of them count; this also keeps zero out of the
    // division below.
    if (entrySizeBytes == 0) return count;
    // With 10 bytes, offset 2 and 3-byte entries, 8 / 3 leaves 2 whole ones at most.
    return std::min(count, (bytes_.size() - offset) / entrySizeBytes);
}

}  // namespace kiv
