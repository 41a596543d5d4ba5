#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "server/MemberCounter.h"

namespace kiv {

// Members present per room, kept in memory: the counts start at zero with every server start.
// Entrants came in through the room gate; played members are the ones the server plays itself.
// Both are shown, but only entrants fill a room, so that a played member never keeps a person
// out. The room side changes the counts on its thread while web threads read them.
class RoomOccupancy : public MemberCounter {
public:
    void enter(std::int32_t roomId);
    void leave(std::int32_t roomId);
    void enterPlayed(std::int32_t roomId);
    void leavePlayed(std::int32_t roomId);
    // Entrants and played members together, as the pages show them.
    int memberCount(std::int32_t roomId) const override;
    // Entrants only, as the room's limit counts them.
    int entrantCount(std::int32_t roomId) const;

private:
    struct Counts {
        int entrants = 0;
        int played = 0;
    };

    void change(std::int32_t roomId, int Counts::*field, int by);

    mutable std::mutex mutex_;
    std::unordered_map<std::int32_t, Counts> counts_;  // guarded by mutex_
};

}  // namespace kiv
