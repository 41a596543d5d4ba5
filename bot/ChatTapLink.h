#pragma once

#include <functional>

#include "room/RoomLink.h"

namespace kiv::bot {

// Sits between a room's logic and its link and hands the records the room's logic leaves
// unhandled (chat relays, dice, fun phrases) to the bot before the room sees them.
class ChatTapLink final : public RoomLink {
public:
    // True when the tap took the record.
    using Tap = std::function<bool(std::span<const std::uint8_t> record)>;

    ChatTapLink(RoomLink& inner, Tap tap) : inner_(inner), tap_(std::move(tap)) {}

    void open(std::uint32_t address, std::uint16_t port) override { inner_.open(address, port); }
    void close() override { inner_.close(); }
    void send(std::span<const std::uint8_t> record) override { inner_.send(record); }
    // The oldest record the tap did not take.
    std::optional<std::vector<std::uint8_t>> takeRecord() override;

private:
    RoomLink& inner_;
    Tap tap_;
};

}  // namespace kiv::bot
