#pragma once

#include <string_view>

namespace kiv {

// The program's own title, shown where the desktop names the running program.
inline constexpr std::string_view kProgramTitle = "聊天室";

// Welcome line of a member type whose template UserLevel.ini leaves empty; filled with the
// member type, a blank, the nickname and the user id.
inline constexpr std::string_view kDefaultWelcomeTemplate =
    "<FONT STYLE=\"font: 10pt 黑体; color:red\"><b>【系统】: %s欢迎 %s %s(%d) 进入房间<b></FONT>";

// Time-out report of a request without an answer: prefix, the part for the request, suffix.
inline constexpr std::string_view kTimeoutPrefix = "网络超时!";
inline constexpr std::string_view kTimeoutSuffix = "请稍候再试!";
// Parts for the requests about a member: before and after the member id.
inline constexpr std::string_view kTimeoutMemberInfo[2] = {"查看用户(", ")信息失败!"};
inline constexpr std::string_view kTimeoutKick[2] = {"踢用户(", ")出房间时失败!"};
inline constexpr std::string_view kTimeoutMemberIp[2] = {"查看用户(", ")IP失败！"};
inline constexpr std::string_view kTimeoutGiveGift[2] = {"给用户(", ")送礼失败!"};
inline constexpr std::string_view kTimeoutPrivateVideo[2] = {"打开用户(", ")私麦失败!"};
// Parts without a member id.
inline constexpr std::string_view kTimeoutGiftExchange = "兑换礼品不成功!";
inline constexpr std::string_view kTimeoutMicRequest = "请求上麦无应答!";

}  // namespace kiv
