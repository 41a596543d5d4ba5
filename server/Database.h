#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kiv {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Parameters and columns are numbered as SQLite numbers them:
// parameters from 1, result columns from 0.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);

    // True while a result row is ready, false once the statement has run to its end.
    bool step();
    void run() {
        while (step()) {
        }
    }

    // The first column of the first row (nullopt without a row); runs the statement to its end.
    std::optional<std::int64_t> singleInt();

    std::int64_t columnInt(int column) const;
    std::string columnText(int column) const;

private:
    void check(int code, std::string_view what) const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// One SQLite connection. The connection is opened serialised, so the hall thread and the web
// threads may share it; every write the server makes is a single statement, which keeps each
// change atomic without transactions that would span threads.
class Database {
public:
    // A path of ":memory:" opens a private in-memory database.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql) { return Statement(db_, sql); }

    // Runs every SQL step past the stored schema version, each in a transaction of its own
    // together with the version bump. Throws when the database is newer than the steps.
    void migrate(std::span<const std::string_view> steps);
    int schemaVersion();

private:
    void runScript(std::string_view sql);
    void applyStep(std::string_view sql, int newVersion);

    sqlite3* db_ = nullptr;
};

}  // namespace kiv
