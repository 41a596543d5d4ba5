#pragma once

#include "protocol/MemberInfo.h"
#include "server/Accounts.h"

namespace kiv {

// What a member may see of another one's account in the member information answer. Contact
// fields never leave the server; the record has no room for them.
MemberInfo memberInfoOf(const User& user);

}  // namespace kiv
