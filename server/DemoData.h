#pragma once

#include <cstdint>
#include <string_view>

#include "server/Accounts.h"
#include "server/Rooms.h"

namespace kiv {

inline constexpr std::string_view kDemoPassword = "demo1234";
inline constexpr std::string_view kDemoRoomPassword = "8888";
inline constexpr std::int32_t kDemoMemberId = 10001;
inline constexpr std::int32_t kDemoVipId = 10002;
inline constexpr std::int32_t kDemoRoomOwnerId = 10003;
inline constexpr std::int32_t kDemoSiteManagerId = 10004;
// The demo's singers, which `make run` puts on the mics of the hall room (kDemoHallRoomId) as
// kivbots taking turns of kDemoHallTurnMinutes.
inline constexpr std::int32_t kDemoSingerIds[] = {10005, 10006, 10007, 10008};
inline constexpr std::int32_t kDemoHallRoomId = 1001;
inline constexpr int kDemoHallTurnMinutes = 1;

// Fills an empty database with demo rooms and accounts (all with kDemoPassword). Returns false
// and changes nothing when any account or room exists already.
bool seedDemoData(Accounts& accounts, Rooms& rooms);

}  // namespace kiv
