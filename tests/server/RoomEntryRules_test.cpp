/*
 * Runs a table of rooms and entrants through entryRefusal and compares the text that comes back,
 * where an empty text means admission. The rows vary the room, the number of members, whether the
 * entrant is already inside and whether his room password matched. No server or database is
 * involved. The last row breaks two rules at once and so fixes their order: the level is judged
 * before the password.
 */
#include "server/RoomEntryRules.h"

#include <gtest/gtest.h>

#include "server/texts.h"

namespace kiv {
namespace {

Room roomWith(int lowestEnterType, int minimumCoins, int maxMembers, bool open) {
    Room room;
    room.lowestEnterType = lowestEnterType;
    room.minimumCoins = minimumCoins;
    room.maxMembers = maxMembers;
    room.open = open;
    return room;
}

TEST(RoomEntryRules, EachRuleRefusesWithItsOwnText) {
    // Type, then coins. The type must be greater than the room's lowestEnterType: with 1, a guest
    // (1) is refused and a registered user (2) gets in; with 2, it takes a VIP (3).
    constexpr Entrant kGuest{1, 0};
    constexpr Entrant kRegistered{2, 50};
    constexpr Entrant kVip{3, 500};
    struct Case {
        const char* what;
        Room room;
        Entrant entrant;
        int members;
        bool inside;
        bool password;
        std::string_view refusal;
    } const cases[] = {
        {"open room, guest", roomWith(0, 0, 10, true), kGuest, 0, false, true, ""},
        {"closed room", roomWith(0, 0, 10, false), kVip, 0, false, true, kEnterRoomClosed},
        {"guest in registered room", roomWith(1, 0, 10, true), kGuest, 0, false, true,
         kEnterLevelTooLow},
        {"registered in registered room", roomWith(1, 0, 10, true), kRegistered, 0, false, true,
         ""},
        {"registered in VIP room", roomWith(2, 0, 10, true), kRegistered, 0, false, true,
         kEnterLevelTooLow},
        {"VIP in VIP room", roomWith(2, 100, 10, true), kVip, 0, false, true, ""},
        {"too few coins", roomWith(0, 100, 10, true), kRegistered, 0, false, true,
         kEnterTooFewCoins},
        {"full room", roomWith(0, 0, 10, true), kRegistered, 10, false, true, kEnterRoomFull},
        {"full room, already inside", roomWith(0, 0, 10, true), kRegistered, 10, true, true, ""},
        {"wrong room password", roomWith(0, 0, 10, true), kRegistered, 0, false, false,
         kEnterWrongRoomPassword},
        {"level before password", roomWith(2, 0, 10, true), kRegistered, 0, false, false,
         kEnterLevelTooLow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryRefusal(c.room, c.entrant, c.members, c.inside, c.password), c.refusal)
            << c.what;
    }
}

}  // namespace
}  // namespace kiv
