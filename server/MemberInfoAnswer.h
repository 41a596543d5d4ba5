#pragma once

#include <cstdint>
#include <vector>

#include "server/Accounts.h"

namespace kiv {

// 19002: what a member may see of another one's account. Contact fields never leave the
// server; the record has no room for them.
std::vector<std::uint8_t> buildMemberInfoAnswer(const User& user);

}  // namespace kiv
