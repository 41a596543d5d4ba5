/*
 * Counts entrants and played members per room behind one mutex. The four enter and leave methods
 * all go through change(), which takes the lock itself, so it must not be called with the lock
 * held.
 */
#include "server/RoomOccupancy.h"

#include <algorithm>

namespace kiv {

void RoomOccupancy::enter(std::int32_t roomId) {
    change(roomId, &Counts::entrants, 1);
}

void RoomOccupancy::leave(std::int32_t roomId) {
    change(roomId, &Counts::entrants, -1);
}

void RoomOccupancy::enterPlayed(std::int32_t roomId) {
    change(roomId, &Counts::played, 1);
}

void RoomOccupancy::leavePlayed(std::int32_t roomId) {
    change(roomId, &Counts::played, -1);
}

int RoomOccupancy::memberCount(std::int32_t roomId) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(roomId);
    return found == counts_.end() ? 0 : found->second.entrants + found->second.played;
}

int RoomOccupancy::entrantCount(std::int32_t roomId) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(roomId);
    return found == counts_.end() ? 0 : found->second.entrants;
}

void RoomOccupancy::change(std::int32_t roomId, int Counts::*field, int by) {
    std::lock_guard lock(mutex_);
    // Leaving an unknown room must not create an entry for it.
    if (by < 0 && !counts_.contains(roomId)) return;
    Counts& counts = counts_[roomId];
    // Clamped at zero: an extra leave at 0 entrants gives max(0, -1) = 0, so a later enter still
    // counts as 1.
    counts.*field = std::max(0, counts.*field + by);
    if (counts.entrants == 0 && counts.played == 0) counts_.erase(roomId);
}

}  // namespace kiv
