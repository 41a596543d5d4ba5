/*
 * Checks and shortens a complaint's text before storing it as a row, and counts the rows.
 */
#include "server/Complaints.h"

namespace kiv {

bool Complaints::file(std::int32_t userId, std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
    // With a three-byte character starting at byte 1999, text[2000] is a continuation byte and
    // 1999 bytes are kept.
    std::string_view kept = text.substr(0, kMaxTextBytes);
    // Never cut inside a UTF-8 sequence.
    while (kept.size() < text.size() && !kept.empty() &&
           (static_cast<unsigned char>(text[kept.size()]) & 0xC0) == 0x80)
        kept.remove_suffix(1);
    db_.prepare("INSERT INTO complaints (user_id, text) VALUES (?1, ?2)")
        .bind(1, userId)
        .bind(2, kept)
        .run();
    return true;
}

std::int64_t Complaints::count() {
    return db_.prepare("SELECT count(*) FROM complaints").singleInt().value_or(0);
}

}  // namespace kiv
