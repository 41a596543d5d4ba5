#pragma once

#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "room/RoomLink.h"
#include "transport/ServerLink.h"

namespace kiv {

// A room's link to its room server: a ServerLink of its own behind the interface the room's
// logic speaks. Records from any other sender are dropped.
class ServerRoomLink final : public RoomLink {
public:
    ServerRoomLink(EventLoop& loop, const TEncrypt& cipher) : link_(loop, cipher) {}

    void open(std::uint32_t address, std::uint16_t port) override;
    void close() override { link_.close(); }
    void send(std::span<const std::uint8_t> record) override { link_.send(record); }
    std::optional<std::vector<std::uint8_t>> takeRecord() override;

private:
    ServerLink link_;
    std::uint32_t serverAddress_ = 0;
};

}  // namespace kiv
