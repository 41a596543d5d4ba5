/*
 * Seeds an empty database with the demo accounts and rooms and checks that they suit what the demo
 * does with them. Accounts and Rooms share one in-memory database, as seedDemoData fills both. The
 * tests look at logins and rights, at the singers and the hall room they take turns in, and at the
 * variety of rooms. The last two show that seeding leaves a database alone once it holds an
 * account.
 */
#include "server/DemoData.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/Md5.h"
#include "server/ServerSchema.h"

namespace kiv {
namespace {

class DemoDataTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so Accounts and Rooms are set up on a
    // database that has no tables yet; only their later calls need the schema.
    DemoDataTest() { db_.migrate(serverSchemaSteps()); }

    Database db_{":memory:"};
    // The lowest iteration count keeps password hashing cheap; every test that seeds hashes a
    // password for each account.
    Accounts accounts_{db_, kMinPbkdf2Iterations};
    Rooms rooms_{db_, kMinPbkdf2Iterations};
};

TEST_F(DemoDataTest, SeedsAccountsThatLogInWithTheDemoPassword) {
    ASSERT_TRUE(seedDemoData(accounts_, rooms_));
    // Passwords reach Accounts as the hex MD5 digest that the client sends, never as plain text.
    const std::string digest = md5Hex("demo1234");
    for (std::int32_t id : {kDemoMemberId, kDemoVipId, kDemoRoomOwnerId, kDemoSiteManagerId}) {
        EXPECT_TRUE(accounts_.verifyPassword(id, digest)) << id;
        EXPECT_GT(accounts_.find(id)->coins, 0) << id;
    }
    // The ids are pinned as literal numbers, so a change in the order of seeding shows up here.
    EXPECT_EQ(kDemoMemberId, 10001);
    EXPECT_EQ(kDemoSiteManagerId, 10004);
    const auto member = accounts_.find(kDemoMemberId);
    const auto vip = accounts_.find(kDemoVipId);
    const auto owner = accounts_.find(kDemoRoomOwnerId);
    const auto manager = accounts_.find(kDemoSiteManagerId);
    EXPECT_EQ(member->standing.userType, 2);
    EXPECT_GT(vip->standing.userType, 2);
    // Room settings (right 1), kick (10), managers (4); the site manager holds every right.
    for (int right : {1, 4, 10}) EXPECT_TRUE(owner->standing.rights & (1u << right)) << right;
    for (int right : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 15, 16, 17})
        EXPECT_TRUE(manager->standing.rights & (1u << right)) << right;
    // The counterpart to the owner's check: an ordinary member must not be able to kick.
    EXPECT_EQ(member->standing.rights & (1u << 10), 0u);
}

// `make run` logs the singers in with the demo password and has them take turns on the hall
// room's public mics: they must exist, may take a public mic, and the room must queue them.
TEST_F(DemoDataTest, SeedsSingersWhoTakeTimedTurnsInTheHallRoom) {
    ASSERT_TRUE(seedDemoData(accounts_, rooms_));
    const std::string digest = md5Hex("demo1234");
    std::set<std::string> nicknames;
    for (const std::int32_t id : kDemoSingerIds) {
        EXPECT_TRUE(accounts_.verifyPassword(id, digest)) << id;
        const auto singer = accounts_.find(id);
        // Stops here if the account does not exist, because the checks below dereference it.
        ASSERT_TRUE(singer) << id;
        EXPECT_EQ(singer->standing.micRights & 1u, 1u) << id;  // kind 1, the public mic
        EXPECT_EQ(singer->standing.memberLevel, 0) << id;
        nicknames.insert(singer->profile.nickname);
    }
    // A set drops repeats, so equal sizes mean that no two singers share a nickname.
    EXPECT_EQ(nicknames.size(), std::size(kDemoSingerIds));
    const auto hall = rooms_.find(kDemoHallRoomId);
    ASSERT_TRUE(hall);
    // More singers than mics, so that one always waits for his turn.
    EXPECT_GT(std::size(kDemoSingerIds), static_cast<std::size_t>(hall->publicMicCount));
    EXPECT_TRUE(hall->autoMicQueue);
    EXPECT_EQ(hall->micTurnMinutes, kDemoHallTurnMinutes);
    // The singers are plain registered accounts, so a room that bars those from the mic would
    // leave its queue empty.
    EXPECT_FALSE(hall->registeredBarredFromMic);
}

TEST_F(DemoDataTest, SeedsVariedRooms) {
    ASSERT_TRUE(seedDemoData(accounts_, rooms_));
    const std::vector<Room> open = rooms_.listOpen();
    ASSERT_GE(open.size(), 4u);
    std::set<int> micCounts;
    std::set<int> giftSpeeds;
    int locked = 0;
    int vipOnly = 0;
    for (const Room& room : open) {
        EXPECT_FALSE(room.name.empty());
        EXPECT_FALSE(room.welcomeTexts[0].empty()) << room.name;
        micCounts.insert(room.publicMicCount);
        giftSpeeds.insert(room.giftIntervalMs);
        if (room.passwordRequired) {
            // Counted so that the total below can insist on exactly one locked room, whose
            // password is checked on the way.
            ++locked;
            EXPECT_TRUE(rooms_.checkPassword(room.id, "8888"));
        }
        if (room.lowestEnterType == 2) ++vipOnly;
    }
    // The whole set is compared: rooms with one, two and three public mics must each occur, and no
    // other count may.
    EXPECT_EQ(micCounts, (std::set<int>{1, 2, 3}));
    EXPECT_GT(giftSpeeds.size(), 1u);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(vipOnly, 1);
}

TEST_F(DemoDataTest, SeedsOnlyAnEmptyDatabase) {
    ASSERT_TRUE(seedDemoData(accounts_, rooms_));
    const std::int64_t users = accounts_.count();
    const std::int64_t rooms = rooms_.count();
    // The second call reports that it did nothing, and both counts confirm it.
    EXPECT_FALSE(seedDemoData(accounts_, rooms_));
    EXPECT_EQ(accounts_.count(), users);
    EXPECT_EQ(rooms_.count(), rooms);
}

TEST_F(DemoDataTest, LeavesADatabaseWithAnyAccountAlone) {
    UserProfile profile;
    // One account made by somebody else is enough to stop the seeding, even though there are no
    // rooms yet; the room count stays 0, so nothing is half seeded.
    profile.nickname = "先来的";
    ASSERT_TRUE(accounts_.create(profile, md5Hex("x")));
    EXPECT_FALSE(seedDemoData(accounts_, rooms_));
    EXPECT_EQ(accounts_.count(), 1);
    EXPECT_EQ(rooms_.count(), 0);
}

}  // namespace
}  // namespace kiv
