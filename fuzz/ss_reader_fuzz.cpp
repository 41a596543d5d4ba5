#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"

// The first two bytes choose an SS field size and a list entry size; every getter then runs
// at every offset of the rest, and one past it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t maxBytes = data[0];
    const std::size_t entrySize = data[1];
    const kiv::RecordReader reader(std::span<const std::uint8_t>(data + 2, size - 2));
    for (std::size_t offset = 0; offset <= reader.size() + 1; ++offset) {
        reader.getU8(offset);
        reader.getI16(offset);
        reader.getU16(offset);
        reader.getI32(offset);
        reader.getU32(offset);
        reader.getI64(offset);
        if (reader.getBytes(offset, maxBytes).size() > maxBytes) __builtin_trap();
        if (reader.wholeEntries(offset, entrySize, maxBytes) > maxBytes) __builtin_trap();
        const std::string raw = reader.getSsBytes(offset, maxBytes);
        if (raw.size() > maxBytes || raw.size() > reader.size()) __builtin_trap();
        const std::string text = reader.getSs(offset, maxBytes);
        if (text != kiv::gbkToUtf8(raw)) __builtin_trap();
    }
    return 0;
}
