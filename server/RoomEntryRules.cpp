/*
 * Tests a room's entry conditions in a fixed order and returns the text of the first that fails,
 * so a closed room is reported before anything about the entrant.
 */
#include "server/RoomEntryRules.h"

#include "server/texts.h"

namespace kiv {
namespace {

// The room's lowest entry type counts 0 guests, 1 registered users, 2 VIP users.
int entryTypeOf(int userType) {
    if (userType <= 1) return 0;
    return userType == 2 ? 1 : 2;
}

}  // namespace

std::string_view entryRefusal(const Room& room, const Entrant& entrant, int members,
                              bool alreadyInside, bool passwordAccepted) {
    if (!room.open) return kEnterRoomClosed;
    if (entryTypeOf(entrant.userType) < room.lowestEnterType) return kEnterLevelTooLow;
    if (entrant.coins < room.minimumCoins) return kEnterTooFewCoins;
    // Someone already inside is part of the count, so he may enter a full room again.
    if (!alreadyInside && members >= room.maxMembers) return kEnterRoomFull;
    if (!passwordAccepted) return kEnterWrongRoomPassword;
    return {};
}

}  // namespace kiv
