#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kiv {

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
