#pragma once

#include <cstdint>
#include <vector>

#include "server/Database.h"

namespace kiv {

// The rooms each registered user has bookmarked from inside the room.
class Bookmarks {
public:
    explicit Bookmarks(Database& db) : db_(db) {}

    // True once the pair is stored, also when it was already; false for a guest (id 0).
    bool add(std::int32_t userId, std::int32_t roomId);
    // In the order they were bookmarked.
    std::vector<std::int32_t> roomsOf(std::int32_t userId);

private:
    Database& db_;
};

}  // namespace kiv
