/*
 * Stores user and room pairs in the bookmarks table and reads a user's rooms back by rowid.
 */
#include "server/Bookmarks.h"

namespace kiv {

bool Bookmarks::add(std::int32_t userId, std::int32_t roomId) {
    if (userId <= 0) return false;
    // OR IGNORE skips a row that would break a uniqueness constraint, and add still returns true.
    db_.prepare("INSERT OR IGNORE INTO bookmarks (user_id, room_id) VALUES (?1, ?2)")
        .bind(1, userId)
        .bind(2, roomId)
        .run();
    return true;
}

std::vector<std::int32_t> Bookmarks::roomsOf(std::int32_t userId) {
    Statement query =
        db_.prepare("SELECT room_id FROM bookmarks WHERE user_id = ?1 ORDER BY rowid");
    query.bind(1, userId);
    std::vector<std::int32_t> rooms;
    while (query.step()) rooms.push_back(static_cast<std::int32_t>(query.columnInt(0)));
    return rooms;
}

}  // namespace kiv
