#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "session/KeyLibrary.h"

// Whatever a key library writes into its record, the entries stay within it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::KeyRecord record{};
    std::copy_n(data, std::min(size, record.size()), record.begin());
    for (const auto& entry : kiv::keyRecordEntries(record)) {
        if (entry.size() > kiv::kKeyEntryTextBytes) std::abort();
    }
    if (kiv::keyRecordEntries(record).size() > kiv::kMaxHallServers) std::abort();
    return 0;
}
