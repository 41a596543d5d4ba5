#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugins/HallEntries.h"

namespace {

// The record layout the client reads: int32 count, then SS[100] entries of 101 bytes.
constexpr std::size_t kRecordSizeBytes = 610;
constexpr std::size_t kEntrySizeBytes = 101;
constexpr std::size_t kEntryTextBytes = 100;
constexpr std::int32_t kMaxEntries = 6;

}  // namespace

// The caller provides kRecordSizeBytes; every byte no field covers is left zero.
extern "C" __attribute__((visibility("default"))) void KeyClient(unsigned char* record) {
    std::memset(record, 0, kRecordSizeBytes);
    std::int32_t count = 0;
    for (; count < kMaxEntries && kiv::keylib::kHallEntries[count] != nullptr; ++count) {
        unsigned char* entry = record + 4 + kEntrySizeBytes * static_cast<std::size_t>(count);
        const std::size_t length =
            std::min(std::strlen(kiv::keylib::kHallEntries[count]), kEntryTextBytes);
        entry[0] = static_cast<unsigned char>(length);
        std::memcpy(entry + 1, kiv::keylib::kHallEntries[count], length);
    }
    const auto countBits = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < 4; ++i)
        record[i] = static_cast<unsigned char>(countBits >> (8 * i));
}
