/*
 * Checks the per-room counters behind the member numbers and the room limit. Real and played
 * members are counted apart: memberCount gives their sum, entrantCount the real ones alone.
 * Surplus leaves must stop at zero, for a negative count would swallow the next entry.
 */
#include "server/RoomOccupancy.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(RoomOccupancy, CountsMembersPerRoomAndNeverBelowZero) {
    RoomOccupancy occupancy;
    EXPECT_EQ(occupancy.memberCount(1001), 0);
    occupancy.enter(1001);
    occupancy.enter(1001);
    occupancy.enter(1002);
    EXPECT_EQ(occupancy.memberCount(1001), 2);
    EXPECT_EQ(occupancy.memberCount(1002), 1);
    occupancy.leave(1001);
    // One entry, two leaves: the count stays at 0 and not -1, so the enter below brings it to 1.
    // Room 1003 was never entered at all.
    occupancy.leave(1002);
    occupancy.leave(1002);
    occupancy.leave(1003);
    EXPECT_EQ(occupancy.memberCount(1001), 1);
    EXPECT_EQ(occupancy.memberCount(1002), 0);
    EXPECT_EQ(occupancy.memberCount(1003), 0);
    occupancy.enter(1002);
    EXPECT_EQ(occupancy.memberCount(1002), 1);
}

TEST(RoomOccupancy, PlayedMembersAreShownButDoNotFillTheRoom) {
    RoomOccupancy occupancy;
    occupancy.enterPlayed(1001);
    occupancy.enterPlayed(1001);
    occupancy.enter(1001);
    // Two played members and one real one make 3 shown, of which 1 counts as an entrant.
    EXPECT_EQ(occupancy.memberCount(1001), 3);
    EXPECT_EQ(occupancy.entrantCount(1001), 1);
    occupancy.leavePlayed(1001);
    occupancy.leave(1001);
    occupancy.leave(1001);  // one leave too many takes no played member with it
    EXPECT_EQ(occupancy.memberCount(1001), 1);
    EXPECT_EQ(occupancy.entrantCount(1001), 0);
    occupancy.leavePlayed(1001);
    occupancy.leavePlayed(1001);
    EXPECT_EQ(occupancy.memberCount(1001), 0);
    occupancy.enter(1001);
    EXPECT_EQ(occupancy.memberCount(1001), 1);
    EXPECT_EQ(occupancy.entrantCount(1001), 1);
}

}  // namespace
}  // namespace kiv
