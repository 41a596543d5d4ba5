#pragma once

#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "room/RoomBacklog.h"
#include "room/RoomLink.h"
#include "transport/ServerLink.h"

namespace kiv {

// A room's link to its room server: a ServerLink of its own behind the interface the room's
// logic speaks. Records from any other sender are dropped. Its queue is bounded as the room
// says.
class ServerRoomLink final : public RoomLink {
public:
    ServerRoomLink(EventLoop& loop, const TEncrypt& cipher)
        : link_(loop, cipher, {.records = kRoomInboundLimit, .mayShed = &mayShedRoomRecord}) {}

    void open(std::uint32_t address, std::uint16_t port) override;
    void close() override { link_.close(); }
    void send(std::span<const std::uint8_t> record) override { link_.send(record); }
    std::optional<std::vector<std::uint8_t>> takeRecord() override;
    std::uint64_t shedRecords() const override { return link_.shedRecords(); }
    LinkSignals linkSignals() const override {
        return {link_.acceptedRecords(), link_.givenUpFragments()};
    }

    // For diagnostics and benchmarks.
    std::vector<ServerLink::ShedCount> shedByCommand() const { return link_.shedByCommand(); }
    std::size_t inboundLength() const { return link_.inboundLength(); }

private:
    ServerLink link_;
    std::uint32_t serverAddress_ = 0;
};

}  // namespace kiv
