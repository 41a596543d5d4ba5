/*
 * Covers the Database wrapper around SQLite: schema migration, the journal mode of files, bound
 * parameters and errors. Migration takes a list of SQL steps, and the schema version is the number
 * of steps already applied, so a later run starts after that many. Most tests use an in-memory
 * database that vanishes with its object; those about reopening and journaling need a file in a
 * temporary folder.
 */
#include "server/Database.h"

#include <gtest/gtest.h>

#include <array>

#include "server/ServerSchema.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

// Looks the name up in SQLite's own catalogue; the count is 1 or 0, as table names are unique.
bool tableExists(Database& db, std::string_view name) {
    Statement query =
        db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    query.bind(1, name);
    return query.singleInt().value_or(0) == 1;
}

TEST(Database, MigratesAnEmptyDatabaseToTheLatestSchema) {
    Database db(":memory:");
    EXPECT_EQ(db.schemaVersion(), 0);
    db.migrate(serverSchemaSteps());
    EXPECT_EQ(db.schemaVersion(), static_cast<int>(serverSchemaSteps().size()));
    for (std::string_view table : {"users", "rooms", "complaints"})
        EXPECT_TRUE(tableExists(db, table)) << table;
}

TEST(Database, ReopeningAMigratedFileKeepsItsDataAndAppliesNothingTwice) {
    TempFolder folder;
    const std::string path = (folder.path() / "kiv.db").string();
    {
        Database db(path);
        db.migrate(serverSchemaSteps());
        db.prepare("INSERT INTO complaints (user_id, text) VALUES (1, 'kept')").run();
    }
    // The first connection has been closed by its scope, so the version and the row are read back
    // from the file.
    Database db(path);
    db.migrate(serverSchemaSteps());
    EXPECT_EQ(db.schemaVersion(), static_cast<int>(serverSchemaSteps().size()));
    EXPECT_EQ(db.prepare("SELECT count(*) FROM complaints").singleInt(), 1);
}

TEST(Database, AppliesOnlyTheStepsAddedSinceTheLastRun) {
    Database db(":memory:");
    // Steps may hold several statements. The second also inserts a row, which makes a repeated run
    // visible in the row count.
    const std::array<std::string_view, 3> steps = {
        "CREATE TABLE a (x INTEGER)",
        "CREATE TABLE b (x INTEGER); INSERT INTO b VALUES (7)",
        "CREATE TABLE c (x INTEGER)",
    };
    // The first run sees two steps and leaves version 2; the full list then has only its third
    // step to apply.
    db.migrate(std::span(steps).first(2));
    EXPECT_EQ(db.schemaVersion(), 2);
    // Re-running the first two would fail on the existing tables.
    db.migrate(steps);
    EXPECT_EQ(db.schemaVersion(), 3);
    EXPECT_TRUE(tableExists(db, "c"));
    EXPECT_EQ(db.prepare("SELECT count(*) FROM b").singleInt(), 1);
}

TEST(Database, AFailingStepIsRolledBackWithItsVersion) {
    Database db(":memory:");
    // The second step fails halfway: its CREATE succeeds and its INSERT names a table that does
    // not exist. Table b must vanish with it, while the first step stays applied and the version
    // stays 1.
    const std::array<std::string_view, 2> steps = {
        "CREATE TABLE a (x INTEGER)",
        "CREATE TABLE b (x INTEGER); INSERT INTO missing VALUES (1)",
    };
    EXPECT_THROW(db.migrate(steps), DatabaseError);
    EXPECT_EQ(db.schemaVersion(), 1);
    EXPECT_TRUE(tableExists(db, "a"));
    EXPECT_FALSE(tableExists(db, "b"));
}

TEST(Database, RefusesADatabaseNewerThanItsSteps) {
    Database db(":memory:");
    db.migrate(serverSchemaSteps());
    // The database stands at the full number of steps but is offered only one, as if an older
    // program had opened it.
    EXPECT_THROW(db.migrate(serverSchemaSteps().first(1)), DatabaseError);
}

TEST(Database, FilesUseWriteAheadLogging) {
    TempFolder folder;
    // A file is needed here, because SQLite does not offer write-ahead logging for in-memory
    // databases.
    Database db((folder.path() / "kiv.db").string());
    Statement mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
}

TEST(Database, BoundTextIsStoredVerbatimNeverRunAsSql) {
    Database db(":memory:");
    db.prepare("CREATE TABLE t (x TEXT)").run();
    // The length is given because the text holds a zero byte: 21 characters, the zero and "tail"
    // make 26. Without it the string would end before the zero, and the test would not show that
    // bytes after it are stored.
    const std::string hostile("x'); DROP TABLE t; --\0tail", 26);
    db.prepare("INSERT INTO t VALUES (?1)").bind(1, hostile).run();
    Statement query = db.prepare("SELECT x FROM t");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.columnText(0), hostile);
}

TEST(Database, BadSqlAndBadPathsThrow) {
    Database db(":memory:");
    EXPECT_THROW(db.prepare("SELEKT 1"), DatabaseError);
    // SQLite resolves table names while compiling, so a missing table already fails in prepare,
    // before anything runs.
    EXPECT_THROW(db.prepare("INSERT INTO missing VALUES (1)"), DatabaseError);
    // SQLite creates a missing file but not a missing folder.
    EXPECT_THROW(Database("/nonexistent-folder/kiv.db"), DatabaseError);
}

}  // namespace
}  // namespace kiv
