#pragma once

#include <cstdint>
#include <string_view>

#include "server/Rooms.h"

namespace kiv {

// Who asks to enter: user type 1 is a guest, 2 registered, 3 and up members.
struct Entrant {
    int userType = 1;
    std::int64_t coins = 0;
};

// What a room says to an entrant: empty to let him in, else the refusal text. The room's
// password is checked last, so that nobody is asked for a password who may not enter anyway.
std::string_view entryRefusal(const Room& room, const Entrant& entrant, int members,
                              bool alreadyInside, bool passwordAccepted);

}  // namespace kiv
