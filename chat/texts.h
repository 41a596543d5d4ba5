/*
 * Holds the chat panel's and chat rules' Chinese wording as compile-time views over string
 * literals, which live for the whole run and need no owner. Many entries are fragments that make a
 * sentence only when joined with names, numbers or other fragments, so their order in a line
 * matters as much as their text. Blanks, colons and brackets at the edges belong to the wording,
 * and trimming one changes the finished line. Sizes count bytes, not characters: in UTF-8 the two
 * characters of the first entry take six.
 */
#pragma once

#include <string_view>

namespace kiv::chat_text {

// Pieces of the chat lines, shown to the user as written.
inline constexpr std::string_view kEveryone = "大家";
// The blank on both sides keeps the names around it apart, so a caller that adds its own gets two.
inline constexpr std::string_view kTo = " 对 ";
inline constexpr std::string_view kSays = " 说: ";
inline constexpr std::string_view kWhispers = " 悄悄说: ";
inline constexpr std::string_view kGaveTo = "送给";
inline constexpr std::string_view kGaveToSpaced = " 送给 ";
inline constexpr std::string_view kGiftColon = "：";
// This colon is full-width, while the ones in kSays and kWhispers are ASCII; a search for ':' does
// not find it.
inline constexpr std::string_view kGiftTotal = ", 共";
inline constexpr std::string_view kAnonymousGiver = "匿名 ";
inline constexpr std::string_view kAnonymousSuffix = " 匿名 ";
inline constexpr std::string_view kCards = "张";
// Opens a bracket that it does not close, so whatever is joined after it has to supply the closing
// one.
inline constexpr std::string_view kGoldCard = " 弥朵金卡(";
inline constexpr std::string_view kEntered = " 进入本房间";
inline constexpr std::string_view kLeft = " 退出房间";
inline constexpr std::string_view kNoticeTitle = "☆房间公告☆： ";
inline constexpr std::string_view kPublished = "  发布";
// Our own: the room notice button in a room that has none.
inline constexpr std::string_view kNoRoomNotice = "本房间暂无公告";
// This has the form of a bitmap file name, not of a sentence, so a translation must leave it alone
// unless the picture is renamed too.
inline constexpr std::string_view kDefaultHeadPicture = "默认头像.bmp";

// Chat panel.
inline constexpr std::string_view kSystemTitle = "【系统】";
inline constexpr std::string_view kSystemTitleColon = "【系统】：";  // full-width colon
inline constexpr std::string_view kGuestNoFont = "游客不能设置字体样式";
inline constexpr std::string_view kGuestNoEmotion = "游客不能发送表情";
inline constexpr std::string_view kGuestNoFlower = "游客不能献花";
inline constexpr std::string_view kGuestNoDice = "游客不能摇骰了";
inline constexpr std::string_view kBothAutoReply =
    "因为您和对方都设置了消息自动回复模式，系统对于此条消息不进行自动回复!";
inline constexpr std::string_view kAutoReplyCaption = "自动回复";
inline constexpr std::string_view kAutoReplyPrompt = "输入自动回复内容";
inline constexpr std::string_view kWhisperBox = "悄悄";
inline constexpr std::string_view kSend = "发送";
inline constexpr std::string_view kAutoReply = "自动回复";
inline constexpr std::string_view kClear = "清屏";
inline constexpr std::string_view kCollect = "收藏";
inline constexpr std::string_view kSetSkin = "设置皮肤";
inline constexpr std::string_view kExchange = "积分";
inline constexpr std::string_view kGifts = "礼物";
inline constexpr std::string_view kHintFont = "选择字体";
inline constexpr std::string_view kHintEmotion = "选择表情";
inline constexpr std::string_view kHintFlower = "献花";
inline constexpr std::string_view kHintRoomPost = "房间公告";
inline constexpr std::string_view kHintOptions = "设置";
inline constexpr std::string_view kHintDice = "骰子";
inline constexpr std::string_view kNoPublicScroll = "禁止公屏滚动";
inline constexpr std::string_view kNoPrivateScroll = "禁止私屏滚动";
inline constexpr std::string_view kBlockPublicChat = "屏蔽公聊";
inline constexpr std::string_view kBlockGifts = "屏蔽送礼";
inline constexpr std::string_view kBlockLoudspeakers = "屏蔽喇叭";
inline constexpr std::string_view kBlockComeAndOut = "屏蔽进出消息";
inline constexpr std::string_view kSentGiftInfo = "送礼详情";
inline constexpr std::string_view kReceivedGiftInfo = "收礼详情";
inline constexpr std::string_view kDefaultFontName = "宋体";

// Room chat rules.
inline constexpr std::string_view kNoRegisteredPublic =
    "本房间不允许注册用户公聊！您所发送的信息未发出！";
inline constexpr std::string_view kNoGuestPublic = "本房间不允许游客公聊！您所发送的信息未发出！";
inline constexpr std::string_view kNoRegisteredPrivate =
    "本房间不允许注册用户私聊！您所发送的信息未发出！";
inline constexpr std::string_view kNoGuestPrivate = "本房间不允许游客私聊！您所发送的信息未发出！";
inline constexpr std::string_view kIntervalNotOver =
    "注册用户的公聊间隔时间还没有到！您所发送的信息未发出！";
inline constexpr std::string_view kLineTooLong = "你发送的文本内容过大,将自动截断";
inline constexpr std::string_view kLineTooLongCaption = "提示";
// The three delay pieces enclose two numbers, the wait after entering and then the interval
// between public lines. With 30 and 10 the notice reads "...您进房间30秒后才能发公聊信息，公聊的间隔时间是10秒！".
inline constexpr std::string_view kDelayNoticeBefore = "您是注册用户，您进房间";
inline constexpr std::string_view kDelayNoticeMiddle = "秒后才能发公聊信息，公聊的间隔时间是";
inline constexpr std::string_view kDelayNoticeAfter = "秒！";
inline constexpr std::string_view kRefusedPublicLevel =
    "用户等级小于本房间公聊最低用户等级,请升级会员！";
inline constexpr std::string_view kRefusedPrivateLevel =
    "用户等级小于本房间私聊最低用户等级,请升级会员！";
inline constexpr std::string_view kRefusedGone = "用户已不在本房间,信息发送失败!";
// The 2 seconds are part of the wording, as are the 5 in kDiceWaitBefore, so changing either
// interval means changing its text as well. The remaining seconds go between this piece and
// kWaitAfter.
inline constexpr std::string_view kPhraseWaitBefore = "发送系统语言时间间隔为2秒，现在还有";
inline constexpr std::string_view kDiceWaitBefore = "骰子时间间隔为5秒，现在还有";
inline constexpr std::string_view kWaitAfter = "秒。";
inline constexpr std::string_view kPhraseToSelf = "不能对自己发送趣语";
inline constexpr std::string_view kPhraseReceiverGone = "接受趣语用户已经退出房间，发送失败";
inline constexpr std::string_view kDiceSystem = "★系统★:";
inline constexpr std::string_view kDiceThrows = "掷出骰子";

}  // namespace kiv::chat_text
