/*
 * Narrows a link to one room server: open() sets the address, and takeRecord() discards queued
 * records that came from any other address.
 */
#include "room/ServerRoomLink.h"

namespace kiv {

void ServerRoomLink::open(std::uint32_t address, std::uint16_t port) {
    serverAddress_ = address;
    link_.setServer(address, port);
    if (!link_.isOpen()) link_.open();
}

std::optional<std::vector<std::uint8_t>> ServerRoomLink::takeRecord() {
    while (auto inbound = link_.takeRecord()) {
        if (inbound->sourceAddress == serverAddress_) return std::move(inbound->record);
    }
    return std::nullopt;
}

}  // namespace kiv
