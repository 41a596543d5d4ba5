#include "server/RoomOccupancy.h"

namespace kiv {

void RoomOccupancy::enter(std::int32_t roomId) {
    std::lock_guard lock(mutex_);
    ++counts_[roomId];
}

void RoomOccupancy::leave(std::int32_t roomId) {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(roomId);
    if (found == counts_.end()) return;
    if (--found->second <= 0) counts_.erase(found);
}

int RoomOccupancy::memberCount(std::int32_t roomId) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(roomId);
    return found == counts_.end() ? 0 : found->second;
}

}  // namespace kiv
