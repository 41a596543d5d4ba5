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

// Hall window: caption, status lines, questions and message boxes.
inline constexpr std::string_view kCaptionNote = "提示";
inline constexpr std::string_view kCaptionEnterRoom = "进入房间";
inline constexpr std::string_view kCaptionQuit = "退出程序";
inline constexpr std::string_view kHallCaptionOpen = "房间大厅(";
inline constexpr std::string_view kHallCaptionGuest = "游客登录";
inline constexpr std::string_view kRoomCaptionRoom = "  房间号:";
inline constexpr std::string_view kRoomCaptionUser = "  用户号:";
inline constexpr std::string_view kStatusPreparing = "准备初始化大厅";
inline constexpr std::string_view kStatusProbing = "获取服务器信息中";
inline constexpr std::string_view kConnectTimeout = "连接超时！";
inline constexpr std::string_view kStatusProbeAnswered = "得到应答，与服务器建立连接";
inline constexpr std::string_view kStatusLoginAnswered = "正在初始化大厅页面 ";
inline constexpr std::string_view kStatusRoomQuery = "正在获取服务器信息";
inline constexpr std::string_view kStatusRoomQueryAnswered = "得到服务器应答";
inline constexpr std::string_view kRoomMissing = "房间不存在";
inline constexpr std::string_view kRoomServerClosed = "房间服务器关闭！";
inline constexpr std::string_view kNotLoggedIn = "用户未登陆大厅！";
inline constexpr std::string_view kPopularRoomsOnly = "您的号码只能进人气房间！";
inline constexpr std::string_view kStatusEnterRoom = "请求得到房间信息";
inline constexpr std::string_view kRefusalRoomPassword = "房间密码错误";
inline constexpr std::string_view kRefusalLevel = "您的等级不够进入该房间";
inline constexpr std::string_view kRoomPasswordWrong = "房间密码错误，请重新输入！";
inline constexpr std::string_view kStatusRoomStarting = "正在初始化房间";
inline constexpr std::string_view kEnteringTooFast = "登录房间太快，请等一会再登录！";
inline constexpr std::string_view kAskCloseOpenRoom =
    "您的权限不够，不能进入更多房间, 是否关闭当前开启房间？";
inline constexpr std::string_view kStatusClosingRoom = "正在关闭房间....";
inline constexpr std::string_view kConnectionLost = "您因为网络连接超时而退出房间";
inline constexpr std::string_view kAskQuitOpen = "您确定退出";
inline constexpr std::string_view kAskQuitClose = "吗？";

// Own-profile window.
inline constexpr std::string_view kOldPasswordWrong = "旧登录密码输入错误!";
inline constexpr std::string_view kNewPasswordWrong = "新登录密码输入错误!";
inline constexpr std::string_view kProfileChanged = "修改个人信息成功!";
inline constexpr std::string_view kProfileNotChanged = "修改个人信息失败!";

// Registration dialog.
inline constexpr std::string_view kRegistrationIncomplete = "资料没有填写完整！";
inline constexpr std::string_view kPasswordsDiffer = "两次输入密码不相同！";
inline constexpr std::string_view kRegistrationFailed = "注册失败！";
inline constexpr std::string_view kYourIdIs = "您的ID是：";

}  // namespace kiv

namespace kiv {

// Login dialog.
inline constexpr std::string_view kLoginEmpty = "用户号,密码不能为空！";
inline constexpr std::string_view kLoginNotNumber = "用户号密码为数字!";
inline constexpr std::string_view kLoginNegative = "用户号小于0!";

}  // namespace kiv

namespace kiv {

// Lost connection and reconnection.
inline constexpr std::string_view kStatusReconnecting = "与服务器的连接中断，正在重新连接…";
inline constexpr std::string_view kStatusReconnected = "已重新连接";
// A room that could not be entered again after the reconnection: its name, then why.
inline constexpr std::string_view kRejoinRefusedOpen = "无法重新进入房间「";
inline constexpr std::string_view kRejoinRefusedClose = "」：";

}  // namespace kiv
