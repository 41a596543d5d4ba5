/*
 * Wraps SQLite so that failures arrive as DatabaseError. Database owns the connection and hands
 * out Statements, which are prepared on construction, bound, stepped and finalised on destruction.
 * migrate reads the stored schema version and passes each later step to applyStep, which runs the
 * script and records the new version in one transaction. Statements must be gone before their
 * Database, since sqlite3_close refuses while one is unfinalised.
 */
#include "server/Database.h"

#include <sqlite3.h>

#include <limits>

namespace kiv {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// SQLite takes lengths as int, where a negative one means read up to a zero byte, so an oversized
// text must not be cast.
int checkedLength(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError("text too long for SQLite");
    return static_cast<int>(text.size());
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    check(sqlite3_prepare_v2(db_, sql.data(), checkedLength(sql), &statement_, &tail), "prepare");
    if (statement_ == nullptr) throw DatabaseError("empty SQL statement");
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before step.
    check(sqlite3_bind_text(statement_, index, text.data(), checkedLength(text), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    check(code, "step");
    return false;
}

std::optional<std::int64_t> Statement::singleInt() {
    if (!step()) return std::nullopt;
    const std::int64_t value = columnInt(0);
    run();
    return value;
}

std::int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::columnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    // The size is asked after the text, so it counts the UTF-8 bytes just returned and keeps
    // embedded zeros.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

void Statement::check(int code, std::string_view what) const {
    if (code == SQLITE_OK) return;
    throw DatabaseError(std::string("SQLite ") + std::string(what) + ": " + sqlite3_errstr(code) +
                        " (" + sqlite3_errmsg(db_) + ")");
}

Database::Database(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw DatabaseError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    prepare("PRAGMA foreign_keys = ON").run();
    // WAL lets the web pages read while the hall writes; an in-memory database has no journal file.
    if (path != ":memory:") prepare("PRAGMA journal_mode = WAL").run();
}

Database::~Database() {
    sqlite3_close(db_);
}

int Database::schemaVersion() {
    prepare("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)").run();
    // max over an empty table gives one row holding NULL, which reads as 0.
    Statement query = prepare("SELECT max(version) FROM schema_version");
    return query.step() ? static_cast<int>(query.columnInt(0)) : 0;
}

void Database::migrate(std::span<const std::string_view> steps) {
    const int current = schemaVersion();
    if (current > static_cast<int>(steps.size()))
        throw DatabaseError("database schema version " + std::to_string(current) +
                            " is newer than this program knows");
    // At version 2 with 5 steps, steps[2] to steps[4] run and record 3 to 5, so stored versions
    // stay valid only if new steps are appended.
    for (std::size_t i = static_cast<std::size_t>(current); i < steps.size(); ++i)
        applyStep(steps[i], static_cast<int>(i) + 1);
}

void Database::applyStep(std::string_view sql, int newVersion) {
    prepare("BEGIN IMMEDIATE").run();
    try {
        runScript(sql);
        prepare("DELETE FROM schema_version").run();
        prepare("INSERT INTO schema_version (version) VALUES (?1)").bind(1, newVersion).run();
        prepare("COMMIT").run();
    } catch (...) {
        // Undoes the script and the version together, and the rethrow stops migrate at this step.
        prepare("ROLLBACK").run();
        throw;
    }
}

// A step may hold several statements; each is prepared and run in turn.
void Database::runScript(std::string_view sql) {
    while (!sql.empty()) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), checkedLength(sql), &statement, &tail) != SQLITE_OK)
            throw DatabaseError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
        sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
        // Trailing blanks or a comment give no statement; the text is already shortened, so the
        // loop still ends.
        if (statement == nullptr) continue;
        int code = SQLITE_ROW;
        while (code == SQLITE_ROW) code = sqlite3_step(statement);
        // Finalised before the check, as nothing else would free it when the throw leaves.
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE)
            throw DatabaseError(std::string("SQLite step: ") + sqlite3_errmsg(db_));
    }
}

}  // namespace kiv
