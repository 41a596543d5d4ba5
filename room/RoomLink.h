#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "session/LinkWatch.h"

namespace kiv {

// What a room needs of its reliable endpoint: one server, sealed sends, and the records that
// arrived opened and checked. ServerLink in the program, a fake in tests.
class RoomLink {
public:
    virtual ~RoomLink() = default;

    virtual void open(std::uint32_t address, std::uint16_t port) = 0;
    virtual void close() = 0;
    virtual void send(std::span<const std::uint8_t> record) = 0;
    // The oldest record received, if any.
    virtual std::optional<std::vector<std::uint8_t>> takeRecord() = 0;
    // Display-only records shed so far because the room fell behind (`RoomBacklog.h`).
    virtual std::uint64_t shedRecords() const = 0;
    // What the link heard and gave up on so far, for the watch on the room server.
    virtual LinkSignals linkSignals() const = 0;
};

}  // namespace kiv
