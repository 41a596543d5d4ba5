#pragma once

#include <cstdint>

namespace kiv {

// How many members are in a room right now; the room side knows, the web pages ask.
class MemberCounter {
public:
    virtual ~MemberCounter() = default;
    virtual int memberCount(std::int32_t roomId) const = 0;
};

}  // namespace kiv
