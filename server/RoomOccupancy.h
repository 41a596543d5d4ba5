#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "server/MemberCounter.h"

namespace kiv {

// Members present per room, kept in memory: the counts start at zero with every server start.
// The room side changes them on its thread while web threads read them.
class RoomOccupancy : public MemberCounter {
public:
    void enter(std::int32_t roomId);
    void leave(std::int32_t roomId);
    int memberCount(std::int32_t roomId) const override;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::int32_t, int> counts_;  // guarded by mutex_
};

}  // namespace kiv
