#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kiv {

// Titles of system lines.
inline constexpr std::string_view kSystemTitle = "【系统】：";
inline constexpr std::string_view kSystemTitleShort = "【系统】:";

// Account labels of the tool bar.
inline constexpr std::string_view kCoinsLabel = "金币：";
inline constexpr std::string_view kScoreLabel = "积分：";

// Time-out of the room connection: message box text and caption.
// The caption is the hall's kCaptionNote ("提示").
inline constexpr std::string_view kTimeoutExit = "您因为网络连接超时而退出房间";

// The room fell behind and left out chat lines.
inline constexpr std::string_view kLinesShed = "房间消息太多，部分聊天内容未能显示";

// Welcome lines of the join answer: before the style, between style and text, after the text.
inline constexpr std::string_view kWelcomeOpen = "<FONT STYLE=\"margin-left: 5px;display: block;";
inline constexpr std::string_view kWelcomeMiddle = "\">☆房间提示☆:";
inline constexpr std::string_view kWelcomeClose = "</FONT><BR>";

// Registered-user delay notice: before, between and after the interval in seconds.

// System announcement around its text.
inline constexpr std::string_view kAnnouncementOpen =
    "<font style=\"font:10pt 宋体;color:#ff0000\">系统公告：";
inline constexpr std::string_view kAnnouncementClose = "</FONT></BR>";

// Restart notice: "由于" + reason + "," + the notice, or the notice alone.
inline constexpr std::string_view kRestartBecause = "由于";
inline constexpr std::string_view kRestartComma = ",";
inline constexpr std::string_view kRestartNotice = "10分钟之后房间重启！";

// Forced exits.
inline constexpr std::string_view kLoggedInElsewhere = "你已在其它地方登录此房间";
inline constexpr std::string_view kRoomClosedExit = " 房间关闭，请退出房间";
inline constexpr std::string_view kKickedRoomClosed = "由于房间关闭，你被系统请出";
inline constexpr std::string_view kKickedBySystem = "你被系统强制请出";
inline constexpr std::string_view kKickedRoomSuffix = "房间！";
inline constexpr std::string_view kKickedBy = "你被 ";
inline constexpr std::string_view kKickedOut = "踢出";
inline constexpr std::string_view kKickedRoom = "房间";

// Coin balance too low: the pay link text.
inline constexpr std::string_view kRecharge = "您的币不足，请充值！";

// Bookmark answer: prefix, room id, outcome.
inline constexpr std::string_view kBookmarkPrefix = "收藏房间";
inline constexpr std::string_view kBookmarkDone = "成功！";
inline constexpr std::string_view kBookmarkFailed = "失败！";

// Member view tabs, followed by the row count.
inline constexpr std::array<std::string_view, 4> kTabCaptions = {"用户 /", "管理 /", "麦序 /",
                                                                 "隐身 /"};

// Entry notices.
inline constexpr std::string_view kOwnLevelOpen = "您是";
inline constexpr std::string_view kOwnLevelClose = ",欢迎进入本房间！";
// Filled with an empty text, the level title, the nickname and the id.
inline constexpr std::string_view kAlreadyInRoom =
    "<FONT STYLE=\"font: 10pt 宋体; COLOR: #DE3A32;height: 24px; line-height: "
    "24px;\"><b>【提示】：%s "
    "%s %s(%d) 在房间<b></FONT>";

// Member information: sex, 0 for male.
inline constexpr std::string_view kMale = "男";
inline constexpr std::string_view kFemale = "女";
constexpr std::string_view sexText(std::int16_t sex) {
    return sex == 0 ? kMale : kFemale;
}

}  // namespace kiv

namespace kiv {

// Lost connection and reconnection, as the room says them.
inline constexpr std::string_view kLinkInterrupted = "与服务器的连接中断，正在重新连接…";
inline constexpr std::string_view kLinkBack = "已重新连接";
inline constexpr std::string_view kLineHeld = "连接中断，这句话将在重新连接后发出";
inline constexpr std::string_view kLineNotSent = "连接中断，这句话没有发出，请重新连接后再说";
inline constexpr std::string_view kHeldLinesSentOpen = "重新连接后发出了暂存的";
inline constexpr std::string_view kHeldLinesSentClose = "句话";
inline constexpr std::string_view kNotWhileInterrupted = "连接中断，请重新连接后再试";

}  // namespace kiv
