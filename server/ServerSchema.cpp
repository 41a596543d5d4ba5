/*
 * Holds the SQL that creates the users, rooms, complaints and bookmarks tables, one statement per
 * migration step, and hands the steps out in order. The tables refer to each other by plain id
 * columns without foreign keys, so code that follows an id must cope with a row that is gone.
 */
#include "server/ServerSchema.h"

#include <array>

namespace kiv {
namespace {

// The checks on coins and score make the database itself refuse a change that would take either
// below zero. Nickname and password verifier have no default, so an insert must supply both.
constexpr std::string_view kUsers = R"sql(
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    nickname TEXT NOT NULL,
    head_picture INTEGER NOT NULL DEFAULT 0,
    sex INTEGER NOT NULL DEFAULT 0,
    age INTEGER NOT NULL DEFAULT 0,
    country TEXT NOT NULL DEFAULT '',
    province TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    mobile TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    introduction TEXT NOT NULL DEFAULT '',
    password_verifier TEXT NOT NULL,
    user_type INTEGER NOT NULL DEFAULT 2,
    member_level INTEGER NOT NULL DEFAULT 0,
    rights INTEGER NOT NULL DEFAULT 0,
    mic_rights INTEGER NOT NULL DEFAULT 0,
    coins INTEGER NOT NULL DEFAULT 0 CHECK (coins >= 0),
    score INTEGER NOT NULL DEFAULT 0 CHECK (score >= 0),
    blocked INTEGER NOT NULL DEFAULT 0
))sql";

// Only the name must be supplied; a new room is open and has an empty password verifier. The
// checks limit network_line to 1 to 3 and public_mic_count to 0 to 3, so an update outside these
// ranges fails.
constexpr std::string_view kRooms = R"sql(
CREATE TABLE rooms (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    kind INTEGER NOT NULL DEFAULT 0,
    owner_id INTEGER NOT NULL DEFAULT 0,
    deputy_id_1 INTEGER NOT NULL DEFAULT 0,
    deputy_id_2 INTEGER NOT NULL DEFAULT 0,
    deputy_id_3 INTEGER NOT NULL DEFAULT 0,
    network_line INTEGER NOT NULL DEFAULT 1 CHECK (network_line BETWEEN 1 AND 3),
    note TEXT NOT NULL DEFAULT '',
    public_mic_count INTEGER NOT NULL DEFAULT 1 CHECK (public_mic_count BETWEEN 0 AND 3),
    max_members INTEGER NOT NULL DEFAULT 100,
    lowest_enter_type INTEGER NOT NULL DEFAULT 0,
    minimum_coins INTEGER NOT NULL DEFAULT 0,
    gift_interval_ms INTEGER NOT NULL DEFAULT 200,
    gifts_per_step INTEGER NOT NULL DEFAULT 1,
    lowest_public_chat_type INTEGER NOT NULL DEFAULT 0,
    lowest_private_chat_type INTEGER NOT NULL DEFAULT 0,
    registered_barred_from_mic INTEGER NOT NULL DEFAULT 0,
    auto_mic_queue INTEGER NOT NULL DEFAULT 0,
    queue_mic_number INTEGER NOT NULL DEFAULT 1,
    mic_turn_minutes INTEGER NOT NULL DEFAULT 5,
    link_name_1 TEXT NOT NULL DEFAULT '',
    link_name_2 TEXT NOT NULL DEFAULT '',
    link_name_3 TEXT NOT NULL DEFAULT '',
    link_name_4 TEXT NOT NULL DEFAULT '',
    link_address_1 TEXT NOT NULL DEFAULT '',
    link_address_2 TEXT NOT NULL DEFAULT '',
    link_address_3 TEXT NOT NULL DEFAULT '',
    link_address_4 TEXT NOT NULL DEFAULT '',
    welcome_text_1 TEXT NOT NULL DEFAULT '',
    welcome_text_2 TEXT NOT NULL DEFAULT '',
    welcome_text_3 TEXT NOT NULL DEFAULT '',
    chat_interval_seconds INTEGER NOT NULL DEFAULT 0,
    welcome_style TEXT NOT NULL DEFAULT '',
    gift_confirmation INTEGER NOT NULL DEFAULT 0,
    password_verifier TEXT NOT NULL DEFAULT '',
    open INTEGER NOT NULL DEFAULT 1
))sql";

// The database fills in the filing time itself, and SQLite's datetime('now') gives it in UTC.
constexpr std::string_view kComplaints = R"sql(
CREATE TABLE complaints (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    text TEXT NOT NULL,
    filed_at TEXT NOT NULL DEFAULT (datetime('now'))
))sql";

// The pair is the key, so a user can hold a given room only once. With user_id first, the key also
// serves a search for one user's rooms.
constexpr std::string_view kBookmarks = R"sql(
CREATE TABLE bookmarks (
    user_id INTEGER NOT NULL,
    room_id INTEGER NOT NULL,
    PRIMARY KEY (user_id, room_id)
))sql";

// The position is the step number. The size must grow with the list: too small does not compile,
// too large adds an empty step at the end.
constexpr std::array<std::string_view, 4> kSteps = {kUsers, kRooms, kComplaints, kBookmarks};

}  // namespace

std::span<const std::string_view> serverSchemaSteps() {
    return kSteps;
}

}  // namespace kiv
