#pragma once

#include "room/RoomLink.h"
#include "transport/ServerLink.h"

namespace kiv {

// A room's link to its room server: a ServerLink behind the interface the room's logic (and
// its tests' fakes) speak.
class UdpRoomLink final : public RoomLink {
public:
    UdpRoomLink(EventLoop& loop, const TEncrypt& cipher) : link_(loop, cipher) {}

    void open(std::uint32_t address, std::uint16_t port) override {
        link_.setServer(address, port);
        link_.open();
    }
    void close() override { link_.close(); }
    void send(std::span<const std::uint8_t> record) override { link_.send(record); }
    std::optional<std::vector<std::uint8_t>> takeRecord() override {
        auto inbound = link_.takeRecord();
        if (!inbound) return std::nullopt;
        return std::move(inbound->record);
    }

private:
    ServerLink link_;
};

}  // namespace kiv
