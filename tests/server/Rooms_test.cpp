/*
 * Checks the room store against an in-memory database that each test gets new and migrated. Tests
 * put rooms in through create, change them with update, setOpen and setPassword, and read them
 * back with find, listOpen and count; the password test also reads the table itself. A fully
 * filled room and a field-by-field comparison serve both the create and the update test, so a
 * setting lost on either way fails there.
 */
#include "server/Rooms.h"

#include <gtest/gtest.h>

#include "server/ServerSchema.h"

namespace kiv {
namespace {

class RoomsTest : public ::testing::Test {
protected:
    // The tables must exist before a test touches rooms_, so the schema steps run here. The test
    // library builds a new fixture for each test, which starts ids and counts over.
    RoomsTest() { db_.migrate(serverSchemaSteps()); }

    std::int32_t createRoom(const std::string& name, bool open = true) {
        Room room;
        room.name = name;
        room.open = open;
        return rooms_.create(room, "");
    }

    // Declared before rooms_, which is built from it and so must also be destroyed before it.
    Database db_{":memory:"};
    Rooms rooms_{db_};
};

// Every field set to a value different from its default, so a lost column shows.
Room fullRoom() {
    Room room;
    room.name = "欢乐大厅";
    room.kind = 9;
    room.ownerId = 10003;
    room.deputyIds = {10004, 10005, 10006};
    room.networkLine = 3;
    room.note = "说明";
    room.publicMicCount = 2;
    room.maxMembers = 50;
    room.lowestEnterType = 2;
    room.minimumCoins = 100;
    room.giftIntervalMs = 70;
    room.giftsPerStep = 12;
    room.lowestPublicChatType = 1;
    room.lowestPrivateChatType = 2;
    room.registeredBarredFromMic = true;
    room.autoMicQueue = true;
    room.queueMicNumber = 2;
    room.micTurnMinutes = 15;
    room.links = {
        {{"甲", "http://a/"}, {"乙", "http://b/"}, {"丙", "http://c/"}, {"丁", "http://d/"}}};
    room.welcomeTexts = {"一", "二", "三"};
    room.chatIntervalSeconds = 7;
    room.welcomeStyle = "font:bold 10pt宋体;color:#FF0000";
    room.giftConfirmation = true;
    return room;
}

// Leaves out id, open and passwordRequired, which the callers check themselves because create
// assigns the id and update keeps the other two. A setting added to Room needs a line here and a
// value in fullRoom, or its loss goes unnoticed.
void expectSameSettings(const Room& actual, const Room& expected) {
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.ownerId, expected.ownerId);
    EXPECT_EQ(actual.deputyIds, expected.deputyIds);
    EXPECT_EQ(actual.networkLine, expected.networkLine);
    EXPECT_EQ(actual.note, expected.note);
    EXPECT_EQ(actual.publicMicCount, expected.publicMicCount);
    EXPECT_EQ(actual.maxMembers, expected.maxMembers);
    EXPECT_EQ(actual.lowestEnterType, expected.lowestEnterType);
    EXPECT_EQ(actual.minimumCoins, expected.minimumCoins);
    EXPECT_EQ(actual.giftIntervalMs, expected.giftIntervalMs);
    EXPECT_EQ(actual.giftsPerStep, expected.giftsPerStep);
    EXPECT_EQ(actual.lowestPublicChatType, expected.lowestPublicChatType);
    EXPECT_EQ(actual.lowestPrivateChatType, expected.lowestPrivateChatType);
    EXPECT_EQ(actual.registeredBarredFromMic, expected.registeredBarredFromMic);
    EXPECT_EQ(actual.autoMicQueue, expected.autoMicQueue);
    EXPECT_EQ(actual.queueMicNumber, expected.queueMicNumber);
    EXPECT_EQ(actual.micTurnMinutes, expected.micTurnMinutes);
    // Links are compared by their parts, and the index is printed so that a failure tells which of
    // them differs.
    for (std::size_t i = 0; i < expected.links.size(); ++i) {
        EXPECT_EQ(actual.links[i].name, expected.links[i].name) << i;
        EXPECT_EQ(actual.links[i].address, expected.links[i].address) << i;
    }
    EXPECT_EQ(actual.welcomeTexts, expected.welcomeTexts);
    EXPECT_EQ(actual.chatIntervalSeconds, expected.chatIntervalSeconds);
    EXPECT_EQ(actual.welcomeStyle, expected.welcomeStyle);
    EXPECT_EQ(actual.giftConfirmation, expected.giftConfirmation);
}

TEST_F(RoomsTest, EverySettingSurvivesCreateAndFind) {
    const Room room = fullRoom();
    const std::int32_t id = rooms_.create(room, "");
    // The first room of an empty table gets exactly this id, not just some positive number.
    EXPECT_EQ(id, Rooms::kFirstRoomId);
    const auto found = rooms_.find(id);
    // Stops the test here if nothing was found, since the lines below dereference the result.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    expectSameSettings(*found, room);
    EXPECT_TRUE(found->open);
    EXPECT_FALSE(found->passwordRequired);
    EXPECT_FALSE(rooms_.find(id + 1));
}

// One room is created closed and another closed afterwards, so both ways of being closed are
// covered. Of four rooms the first and third remain listed, while count still includes the closed
// ones and gives 4.
TEST_F(RoomsTest, ListsOpenRoomsOnlyInIdOrder) {
    const std::int32_t first = createRoom("一");
    createRoom("关闭", false);
    const std::int32_t third = createRoom("三");
    const std::int32_t fourth = createRoom("四");
    ASSERT_TRUE(rooms_.setOpen(fourth, false));
    const std::vector<Room> open = rooms_.listOpen();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].id, first);
    EXPECT_EQ(open[1].id, third);
    EXPECT_EQ(rooms_.count(), 4);
}

TEST_F(RoomsTest, RoomPasswordsAreCheckedAgainstTheirVerifier) {
    Room room;
    room.name = "私密";
    const std::int32_t locked = rooms_.create(room, "8888");
    // An empty password at creation makes a room without one: any text then passes the check.
    const std::int32_t free = rooms_.create(room, "");
    EXPECT_TRUE(rooms_.find(locked)->passwordRequired);
    EXPECT_TRUE(rooms_.checkPassword(locked, "8888"));
    EXPECT_FALSE(rooms_.checkPassword(locked, "8889"));
    EXPECT_FALSE(rooms_.checkPassword(locked, ""));
    EXPECT_TRUE(rooms_.checkPassword(free, "anything"));
    // The newest id plus one belongs to no room. A missing room refuses even an empty password,
    // unlike a room that has none.
    EXPECT_FALSE(rooms_.checkPassword(free + 1, ""));
    // Rooms only tells whether a password is required, so the column is read directly to see that
    // the typed password does not appear in what is stored.
    Statement stored = db_.prepare("SELECT password_verifier FROM rooms WHERE id = ?1");
    stored.bind(1, locked);
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.columnText(0).find("8888"), std::string::npos);

    // Setting an empty password takes the lock off again.
    ASSERT_TRUE(rooms_.setPassword(locked, ""));
    EXPECT_FALSE(rooms_.find(locked)->passwordRequired);
    EXPECT_TRUE(rooms_.checkPassword(locked, ""));
}

TEST_F(RoomsTest, UpdateReplacesSettingsButKeepsPasswordAndOpenFlag) {
    Room room;
    room.name = "旧";
    const std::int32_t id = rooms_.create(room, "8888");
    ASSERT_TRUE(rooms_.setOpen(id, false));
    Room changed = fullRoom();
    changed.id = id;
    // Differs on purpose from the stored flag, which is false by now: if update wrote the flag,
    // the room would read back as open.
    changed.open = true;
    ASSERT_TRUE(rooms_.update(changed));
    const auto found = rooms_.find(id);
    expectSameSettings(*found, changed);
    EXPECT_FALSE(found->open);
    EXPECT_TRUE(rooms_.checkPassword(id, "8888"));
    EXPECT_FALSE(rooms_.checkPassword(id, ""));
    // No room has this id, so update must report false instead of adding one.
    changed.id = id + 1;
    EXPECT_FALSE(rooms_.update(changed));
}

TEST_F(RoomsTest, TheStoreRefusesImpossibleSettings) {
    Room badLine;
    badLine.name = "x";
    badLine.networkLine = 4;
    EXPECT_THROW(rooms_.create(badLine, ""), DatabaseError);
    Room tooManyMics;
    tooManyMics.name = "x";
    tooManyMics.publicMicCount = 4;
    EXPECT_THROW(rooms_.create(tooManyMics, ""), DatabaseError);
    EXPECT_EQ(rooms_.count(), 0);
}

}  // namespace
}  // namespace kiv
