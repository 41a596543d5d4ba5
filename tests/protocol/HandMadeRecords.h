#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/WireRecord.h"
#include "protocol/MessageHeaders.h"

namespace kiv {

using Bytes = std::vector<std::uint8_t>;

// A session whose every field has bytes of its own, so that a field written at the wrong
// offset shows.
inline const SessionIdentity kMe{0x01020304, 0x11121314, 0x21222324, 0x31323334, 0x4142};

// A record of `size` zero bytes that starts with the magic and `code`, written by hand.
inline Bytes handMade(std::int32_t code, std::size_t size) {
    Bytes record(size);
    RecordWriter writer(record);
    writer.putI32(0, 824156);
    writer.putI32(4, code);
    return record;
}

// The same with the room header of kMe.
inline Bytes withRoomHeader(std::int32_t code, std::size_t size) {
    Bytes record = handMade(code, size);
    RecordWriter writer(record);
    writer.putI32(8, kMe.userId);
    writer.putI32(12, kMe.roomId);
    writer.putI32(16, kMe.entryKey);
    writer.putI32(20, kMe.sessionKey);
    writer.putI16(24, kMe.sessionWord);
    return record;
}

}  // namespace kiv
