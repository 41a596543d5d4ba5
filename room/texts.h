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

// Texts of the room's microphones: refusals before a request goes out, the answers' results,
// and the lines that tell the room who took or left a mic.

inline constexpr std::string_view kMicTitle = "【系统】";
inline constexpr std::string_view kNoRights = "您的权限不够！";
inline constexpr std::string_view kNotOnMicCannotLeave = "你没有上麦,不能下麦！";
inline constexpr std::string_view kNotOnMic = "你没有上麦！";
inline constexpr std::string_view kRegisteredBarred = "本房间禁止注册用户上公麦！";
inline constexpr std::string_view kMicNumberFailed = "获得麦号失败，上麦失败！";

// Answer to a mic request, by result 1..8.
inline constexpr std::array<std::string_view, 8> kMicRequestResults = {
    "权限不够",
    "你已在麦序",
    "上麦间隔时间未到",
    "你被禁止上私麦",
    "你已经在私麦上了,并且当前状态和请求的状态一致",
    "本房间未开启自动排麦，麦序已满，请先将麦上用户抱下或有空麦时再上麦",
    "当前麦状态和你请求一样，请求失败！",
    "麦序已满，你已在排麦列表等待",
};

// Answer to putting a member on the public mic.
inline constexpr std::string_view kPutOnNoRight = "您没有抱该用户上麦的权限，抱麦操作失败！";
inline constexpr std::string_view kPutOnFull = "麦序已满，请先将麦上用户抱下或有空麦时再抱用户上麦";
inline constexpr std::string_view kPutOnNoMember = "被抱用户不存在";
inline constexpr std::string_view kPutOnAlreadyOn = "被抱用户已经在公麦";
inline constexpr std::string_view kPutOnProtected = "被抱用户拥有免抱权限，不能被您抱麦！";
inline constexpr std::string_view kPutOnGuest = "不能抱游客上麦";

// Answer to forcing a member off.
inline constexpr std::string_view kForceOffDone = "成功抱用户下麦";
inline constexpr std::string_view kForceOffLowerOnly = "抱用户下麦失败,只能操作比自己等级低的用户";

// Answer to adding mic time.
inline constexpr std::string_view kAddTimeNoMember = "被操作用户不存在！";
inline constexpr std::string_view kAddTimeNoRight = "您没有添加麦时的权限，添加麦时操作失败！";
inline constexpr std::string_view kAddTimeNotOnPublic = "被操作用户不在公麦上，操作失败！";

// Queue reorder.
inline constexpr std::string_view kReorderNoRight = "您的权限不够， 调整麦序失败！";
inline constexpr std::string_view kReorderDone = "调整麦序成功！";

// Names in mic lines: the own user, the system, a member as Format("%s(%d)").
inline constexpr std::string_view kYou = "你";
inline constexpr std::string_view kSystemName = "系统";
inline constexpr std::string_view kUserPrefix = "用户";
inline constexpr std::string_view kNotOnMicName = "不在麦";

// Member took a mic: member + " 由 " + old kind + " 转为上 " + new kind, or
// member + " 被 " + manager + " 抱上公麦".
inline constexpr std::string_view kTookFrom = " 由 ";
inline constexpr std::string_view kTookTo = " 转为上 ";
inline constexpr std::string_view kBy = " 被 ";
inline constexpr std::string_view kPutOnPublic = " 抱上公麦";
inline constexpr std::string_view kRelogin = " 因重新登陆房间";

// Member left a mic, by reason 1..12; reason 3, 4, 7 and 12 put the initiator between the two
// halves. Other reasons: kLeftMic.
struct MicLeftText {
    std::string_view before;  // after the member, before the initiator (if any)
    std::string_view after;   // after the initiator; empty when no initiator is named
};
inline constexpr std::array<MicLeftText, 12> kMicLeftTexts = {{
    {" 因上麦时间到下麦", {}},
    {" 因网络通讯差下麦", {}},
    {" 被 ", " 强制下麦"},
    {" 因 ", " 上麦而下麦"},
    {" 因为上排麦而下公麦", {}},
    {" 因为上排麦而下私麦", {}},
    {" 被 ", " 强制下私麦，邀请上公麦"},
    {" 因为上公麦而下私麦", {}},
    {" 因为上私麦而下公麦", {}},
    {" 因为上私麦而下排麦", {}},
    {" 因为上公麦而下排麦", {}},
    {" 被 ", " 抱上公麦而下排麦"},
}};
inline constexpr std::string_view kLeftMic = " 下麦成功";

// Mic time added: manager + " 给 " + member + " 增加5分钟麦时".
inline constexpr std::string_view kTimeAddedTo = " 给 ";
inline constexpr std::string_view kTimeAdded = " 增加5分钟麦时";

// Video closed: "用户" + nickname + "(" + id + ")" + this.
inline constexpr std::string_view kClosedVideo = "关闭了视频";

// The control panel's mic menu, in menu order: its caption and the kind it asks for.
struct MicMenuCaption {
    std::string_view caption;
    std::uint8_t kind;
};
inline constexpr std::array<MicMenuCaption, 7> kMicMenuCaptions = {{
    {"公麦", 1},
    {"私麦(所有人可连接)", 2},
    {"私麦(仅好友可连接)", 3},
    {"私麦(需确认可连接)", 4},
    {"私麦(嘉宾收费私麦)", 5},
    {"排麦(排进麦序)", 6},
    {"下麦", 0},
}};

}  // namespace kiv
