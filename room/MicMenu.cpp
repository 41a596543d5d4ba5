/*
 * Builds the mic menu from the caption table, then sets each entry's state from the rights bits
 * and the room kind.
 */
#include "room/MicMenu.h"

#include "room/texts.h"

namespace kiv {

std::array<MicMenuEntry, 7> micMenu(std::int32_t micRights, std::int16_t roomKind) {
    constexpr std::uint8_t kFriendsOnly = 3;
    constexpr std::uint8_t kGuestFee = 5;
    std::array<MicMenuEntry, 7> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MicMenuEntry& entry = entries[i];
        entry.caption = kMicMenuCaptions[i].caption;
        entry.kind = kMicMenuCaptions[i].kind;
        if (entry.kind == 0) {
            entry.separatorBefore = true;
            continue;
        }
        // Bits follow the table position, not the kind: rights 5 enable entries 0 and 2, though
        // entry 2 is then hidden.
        entry.enabled = ((micRights >> i) & 1) != 0;
        if (entry.kind == kFriendsOnly) entry.visible = false;
        if (entry.kind == kGuestFee && roomKind == kFeeMicBarredRoomKind) entry.enabled = false;
    }
    return entries;
}

}  // namespace kiv
