/*
 * Marks rooms for users through a Bookmarks object over a migrated in-memory database and reads
 * the lists back, checking order, separation between users, duplicates and the refusal of user 0.
 * One more test uses a file, to show that a bookmark outlives the connection that wrote it.
 */
#include "server/Bookmarks.h"

#include <gtest/gtest.h>

#include "server/ServerSchema.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

class BookmarksTest : public ::testing::Test {
protected:
    // The tables must exist before the first add; bookmarks_ only holds on to db_, which is
    // therefore declared first.
    BookmarksTest() { db_.migrate(serverSchemaSteps()); }
    Database db_{":memory:"};
    Bookmarks bookmarks_{db_};
};

TEST_F(BookmarksTest, KeepsEachUsersRoomsInTheOrderTheyWereMarked) {
    EXPECT_TRUE(bookmarks_.add(10001, 1003));
    EXPECT_TRUE(bookmarks_.add(10001, 1001));
    EXPECT_TRUE(bookmarks_.add(10002, 1005));
    // 1003 was marked before 1001, so an answer sorted by room id would fail here.
    EXPECT_EQ(bookmarks_.roomsOf(10001), (std::vector<std::int32_t>{1003, 1001}));
    EXPECT_EQ(bookmarks_.roomsOf(10002), std::vector<std::int32_t>{1005});
    EXPECT_TRUE(bookmarks_.roomsOf(10003).empty());
}

TEST_F(BookmarksTest, MarkingTwiceSucceedsAndKeepsOneEntry) {
    EXPECT_TRUE(bookmarks_.add(10001, 1001));
    EXPECT_TRUE(bookmarks_.add(10001, 1001));
    EXPECT_EQ(bookmarks_.roomsOf(10001), std::vector<std::int32_t>{1001});
}

TEST_F(BookmarksTest, AGuestCannotBookmark) {
    EXPECT_FALSE(bookmarks_.add(0, 1001));
    EXPECT_TRUE(bookmarks_.roomsOf(0).empty());
}

TEST(Bookmarks, SurviveReopeningTheDatabase) {
    TempFolder folder;
    const std::string path = (folder.path() / "kiv.db").string();
    {
        // The inner scope closes the first connection before the second one opens, so the row has
        // to come from the file.
        Database db(path);
        db.migrate(serverSchemaSteps());
        Bookmarks(db).add(10001, 1002);
    }
    Database db(path);
    db.migrate(serverSchemaSteps());
    EXPECT_EQ(Bookmarks(db).roomsOf(10001), std::vector<std::int32_t>{1002});
}

}  // namespace
}  // namespace kiv
