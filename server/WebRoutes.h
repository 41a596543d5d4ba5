#pragma once

#include <string_view>

namespace kiv {

// Paths of the web side. The settings the client reads (hall page address, PayPageUrl,
// rechargestr, ChargeGIftURL, LevelShow, MngCenter, OpinionIndict) point at these.
inline constexpr std::string_view kHallPath = "/hall";
inline constexpr std::string_view kPayPath = "/pay";
inline constexpr std::string_view kRechargePath = "/recharge";
inline constexpr std::string_view kExchangePath = "/exchange";
inline constexpr std::string_view kLevelPath = "/level";
inline constexpr std::string_view kManagePath = "/manage";
inline constexpr std::string_view kComplaintsPath = "/complaints";
inline constexpr std::string_view kIpLocationPath = "/getip";

}  // namespace kiv
