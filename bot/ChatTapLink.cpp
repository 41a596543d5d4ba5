/*
 * Filters incoming records: those the tap takes never reach takeRecord()'s caller.
 */
#include "bot/ChatTapLink.h"

namespace kiv::bot {

std::optional<std::vector<std::uint8_t>> ChatTapLink::takeRecord() {
    while (auto record = inner_.takeRecord()) {
        if (!tap_(*record)) return record;
    }
    return std::nullopt;
}

}  // namespace kiv::bot
