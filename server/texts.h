/*
 * Holds the Chinese wording that the server shows or sends, from web pages and refusals to demo
 * chat, as compile-time views of literals. The views own nothing and stay valid for the whole run.
 * Several texts are fragments that end in a colon, a comma or a blank and expect a value right
 * after them, so their punctuation is part of the layout. The literals have to be in UTF-8 to fit
 * the charset WebServer declares, while the refusals also have a length limit counted in GBK.
 */
#pragma once

#include <array>
#include <string_view>

namespace kiv {

// IP location names.
inline constexpr std::string_view kLocationLoopback = "本机";
inline constexpr std::string_view kLocationPrivate = "局域网";
// A fallback that is still readable, so a caller has something to show when no place is known.
inline constexpr std::string_view kLocationUnknown = "未知";

// Web pages.
inline constexpr std::string_view kSiteName = "kivRoom 视频聊天";
// Tells visitors that recharging and exchanging are a demonstration and cost nothing; it has to
// stay true if either is changed.
inline constexpr std::string_view kDemoNotice =
    "演示服务：本站所有充值与兑换均为演示，不收取任何费用。";
// Navigation labels are kept apart from the page titles because some are shorter, such as 大厅 here
// against 房间大厅 as the title.
inline constexpr std::string_view kNavHall = "大厅";
inline constexpr std::string_view kNavPay = "支付中心";
inline constexpr std::string_view kNavRecharge = "充值";
inline constexpr std::string_view kNavExchange = "礼品兑换";
inline constexpr std::string_view kNavLevel = "等级说明";
inline constexpr std::string_view kNavManage = "管理中心";
inline constexpr std::string_view kNavComplaints = "投诉建议";

inline constexpr std::string_view kHallTitle = "房间大厅";
// Ends in a comma because a name is to follow; the guest greeting below is a complete sentence
// instead.
inline constexpr std::string_view kHallWelcome = "欢迎您，";
inline constexpr std::string_view kHallGuestGreeting = "欢迎您，游客！注册后可享受更多功能。";
inline constexpr std::string_view kHallNoRooms = "暂无开放的房间。";
inline constexpr std::string_view kHallBookmarks = "我的收藏：";
// Column headings for tables of rooms; their order here does not fix the order of the columns,
// which the code building the table decides.
inline constexpr std::string_view kRoomColumnName = "房间名称";
inline constexpr std::string_view kRoomColumnId = "房间号码";
inline constexpr std::string_view kRoomColumnNote = "房间说明";
inline constexpr std::string_view kRoomColumnMembers = "在线人数";
inline constexpr std::string_view kRoomColumnMics = "公麦";
inline constexpr std::string_view kRoomColumnOwner = "房主号码";
inline constexpr std::string_view kRoomColumnEnterType = "最低进房类型";
inline constexpr std::string_view kRoomColumnMinimumCoins = "最低进入金额";
inline constexpr std::string_view kRoomTagPassword = "需要密码";
inline constexpr std::string_view kRoomTagVip = "VIP";
inline constexpr std::string_view kRoomEnter = "进入";
// Coins and score are two separate balances: score is what a member exchanges, coins are what he
// gets for it.
inline constexpr std::string_view kCoins = "金币";
inline constexpr std::string_view kScore = "积分";

inline constexpr std::string_view kPayTitle = "支付中心";
inline constexpr std::string_view kPayText =
    "金币用于在房间里赠送礼品、使用收费表情和收费私麦。选择下面的充值方式为账号充值。";
inline constexpr std::string_view kRechargeTitle = "金币充值";
inline constexpr std::string_view kRechargeUserId = "充值号码：";
inline constexpr std::string_view kRechargeAmount = "充值金额：";
inline constexpr std::string_view kRechargeButton = "立即充值";
// The new balance goes right after the colon.
inline constexpr std::string_view kRechargeDone = "充值成功！当前金币：";
// One text for two causes, an unknown number or an invalid amount, so the visitor is not told
// which it was.
inline constexpr std::string_view kRechargeFailed = "充值失败：号码不存在或金额无效。";
// Sends the visitor back to the recharge button in a room, because the address opened from there
// carries the identity that rechargeForm() reads.
inline constexpr std::string_view kRechargeLoginNeeded =
    "请从房间里的充值按钮打开本页，以便确认您的身份。";
// Belongs to a server whose WebGuard::freeCoins is off, where the recharge page credits nothing.
inline constexpr std::string_view kRechargeDemoOff = "本服务器没有开通演示充值。";
inline constexpr std::string_view kRechargeDemoButton = "领取演示金币";

inline constexpr std::string_view kExchangeTitle = "礼品兑换";
// The rate and the minimum are plain words here: 10 score give 1 coin, and 10 is the least.
// Changing either in the exchange code means changing this sentence too.
inline constexpr std::string_view kExchangeRate = "兑换比例：10积分兑换1金币，至少兑换10积分。";
inline constexpr std::string_view kExchangeAmount = "兑换积分：";
inline constexpr std::string_view kExchangeButton = "立即兑换";
inline constexpr std::string_view kExchangeDone = "兑换成功！";
inline constexpr std::string_view kExchangeLoginNeeded = "请先登录后再兑换。";
// This refusal and the next two name different limits: the sign of the amount, the minimum, and
// the score the member has.
inline constexpr std::string_view kExchangeNotPositive = "礼品价值小于0！";
inline constexpr std::string_view kExchangeBelowMinimum = "兑换礼品价值 小于 最低兑换数量！";
inline constexpr std::string_view kExchangeAboveScore = "兑换礼品价值 大于 当前礼品价值！";

inline constexpr std::string_view kLevelTitle = "等级说明";
inline constexpr std::string_view kLevelGuest = "游客";
inline constexpr std::string_view kLevelGuestText = "无需注册即可进入普通房间，可以观看和收听。";
inline constexpr std::string_view kLevelRegistered = "注册用户";
inline constexpr std::string_view kLevelRegisteredText = "可以公聊、私聊、上麦和赠送礼品。";
inline constexpr std::string_view kLevelVip = "VIP用户";
inline constexpr std::string_view kLevelVipText = "可以进入VIP房间，拥有专属标识。";

inline constexpr std::string_view kManageTitle = "管理中心";
// The quotation marks inside are Chinese ones, so they do not end the literal and need no escape.
inline constexpr std::string_view kManageText =
    "房间设置请在房间内打开“房间设置”修改；下表是当前开放房间的设置概况。";

inline constexpr std::string_view kComplaintsTitle = "投诉建议";
inline constexpr std::string_view kComplaintsUserId = "您的号码：";
inline constexpr std::string_view kComplaintsText = "投诉或建议内容：";
inline constexpr std::string_view kComplaintsButton = "提交";
inline constexpr std::string_view kComplaintsDone = "已收到您的意见，感谢您的反馈！";
inline constexpr std::string_view kComplaintsPassword = "密码：";
// Names the number and the password together, without saying which of them was wrong.
inline constexpr std::string_view kComplaintsLoginNeeded = "号码或密码不正确。";
inline constexpr std::string_view kComplaintsTooMany = "您提交得太频繁了，请稍后再试。";
inline constexpr std::string_view kComplaintsEmpty = "内容不能为空。";

// Hall and room-entry refusals (at most 50 and 70 bytes once in GBK).
inline constexpr std::string_view kLoginUnknownUser = "用户号不存在！";
inline constexpr std::string_view kLoginWrongPassword = "密码错误！";
inline constexpr std::string_view kLoginBlockedUser = "该号码已被封停！";
// A Chinese character or full-width mark takes two bytes in GBK, so these 15 take 30 of the 50
// allowed; in UTF-8 they take 45.
inline constexpr std::string_view kLoginTooManyFailures = "登录失败次数过多，请稍后再试！";
inline constexpr std::string_view kLoginBusy = "服务器繁忙，请稍后再试！";
inline constexpr std::string_view kLoginTooManyGuests = "该地址的游客太多，请稍后再试！";
// The same word as kLevelGuest, but a separate constant, so the nickname can change without
// touching the level page.
inline constexpr std::string_view kGuestNickname = "游客";
// The addressee of a public line to nobody in particular.
inline constexpr std::string_view kEveryone = "大家";
// HallSession tells entry refusals apart by their exact text, so rewording one here can change how
// the client reacts.
inline constexpr std::string_view kEnterWrongRoomPassword = "房间密码错误";
inline constexpr std::string_view kEnterLevelTooLow = "您的等级不够进入该房间";
inline constexpr std::string_view kEnterNoSuchRoom = "房间不存在";
inline constexpr std::string_view kEnterRoomClosed = "该房间已关闭";
inline constexpr std::string_view kEnterRoomFull = "房间人数已满，请稍后再来";
inline constexpr std::string_view kEnterTooFewCoins = "您的金币不足，不能进入该房间";
inline constexpr std::string_view kEnterNotLoggedIn = "您还没有登录大厅，请重新登录";
inline constexpr std::string_view kEnterWrongPassword = "用户密码错误，请重新登录";
// The limit for room-entry texts is 70 bytes; these 16 characters take 32 in GBK.
inline constexpr std::string_view kEnterTooManyTries = "房间密码错误次数过多，请稍后再试";
inline constexpr std::string_view kEnterBusy = "服务器繁忙，请稍后再试";

// The room page a copied room link opens.
inline constexpr std::string_view kRoomPageMissing = "房间不存在";
inline constexpr std::string_view kRoomPageId = "房间号码：";
inline constexpr std::string_view kRoomPagePort = "房间端口：";
inline constexpr std::string_view kRoomPageNote = "房间说明：";
inline constexpr std::string_view kRoomPageHowTo = "在 kivRoom 中打开这个房间";
// The first half of a sentence that kRoomPageStepHallEnd completes; the blanks that set off the
// room number belong to the two halves.
inline constexpr std::string_view kRoomPageStepHall = "登录 kivRoom，在房间大厅里点击房间 ";
inline constexpr std::string_view kRoomPageStepHallEnd = " 进入；";
// Ends in a colon because the command to start the program follows it.
inline constexpr std::string_view kRoomPageStepCommand = "或者这样启动 kivRoom，登录后直接进入：";

// What the demo members say in the demo rooms.
inline constexpr std::array<std::string_view, 12> kDemoChatLines = {
    "大家好呀，欢迎来到房间！",       "今天天气真不错，心情也很好。",
    "新来的朋友别客气，随便聊聊吧。", "有人想听歌吗？等会儿我上麦唱一首。",
    "刚下班，来这里放松一下。",       "祝大家玩得开心！",
    "晚饭吃了吗？我今天吃的饺子。",   "这里的朋友都很热情，常来坐坐哦。",
    "周末有什么好玩的安排吗？",       "喝杯茶，聊聊天，挺好的。",
    "欢迎新朋友，有问题可以问我。",   "感谢大家的陪伴，爱你们！",
};

}  // namespace kiv
