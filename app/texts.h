/*
 * Holds the Chinese wording of the client's windows as plain char arrays, which the windows decode
 * as UTF-8 when they set a text. The bytes therefore have to be UTF-8 in the compiled program too.
 * Most are complete labels, but some are pieces that code joins with numbers, and in those the
 * spaces and punctuation count.
 */
#pragma once

// Labels, captions and questions of the client's windows.

namespace kiv::ui {

// Login dialog.
inline constexpr char kLoginCaption[] = "登录";
inline constexpr char kLoginIdLabel[] = "号码：";
inline constexpr char kLoginPasswordLabel[] = "密码：";
inline constexpr char kRememberPassword[] = "记住密码";
inline constexpr char kLoginButton[] = "登录";
inline constexpr char kCancelButton[] = "取消";
inline constexpr char kGuestButton[] = "游客登录";
inline constexpr char kApplyForNumber[] = "申请号码";
inline constexpr char kDeleteUser[] = "删除用户";
// Warns that all of the account's information will be deleted.
inline constexpr char kAskDeleteUser[] = "此操作将删除该帐号的所有信息";
// Means "note"; the upgrade notice uses it as its window title too.
inline constexpr char kNoteCaption[] = "提示";

// Registration dialog.
inline constexpr char kRegisterCaption[] = "用户注册";
inline constexpr char kNicknameLabel[] = "昵称：";
inline constexpr char kAgeLabel[] = "年龄：";
inline constexpr char kSexLabel[] = "性别：";
inline constexpr char kMale[] = "男";
inline constexpr char kFemale[] = "女";
inline constexpr char kPasswordLabel[] = "密码：";
inline constexpr char kConfirmPasswordLabel[] = "确认密码：";
inline constexpr char kHeadLabel[] = "头像：";
inline constexpr char kCountryLabel[] = "国家：";
inline constexpr char kProvinceLabel[] = "省份：";
inline constexpr char kTelephoneLabel[] = "电话：";
inline constexpr char kMobileLabel[] = "手机：";
inline constexpr char kEmailLabel[] = "EMail：";
inline constexpr char kQqLabel[] = "QQ：";
inline constexpr char kIntroductionLabel[] = "个人简介：";
inline constexpr char kRegisterButton[] = "注册";

// Hall window.
inline constexpr char kHallCaption[] = "房间大厅";
inline constexpr char kRoomTabDefault[] = "  房间名";
inline constexpr char kRoomTabUnused[] = "房间名";

// Room tabs of the room window and of the hall window, which show the hall with the same
// button; the close button's label is our own.
inline constexpr char kChatHallButton[] = "  聊天大厅";
// This and the next text are joined as title, room text, room id, user text, user id. The leading
// spaces are the only gaps between the parts.
inline constexpr char kRoomTabCaptionRoom[] = " 房间号:";
inline constexpr char kRoomTabCaptionUser[] = "  用户号:";
inline constexpr char kCloseRoomButton[] = "关闭房间";

// Own-profile window.
inline constexpr char kSelfInfoCaption[] = "个人资料";
inline constexpr char kUserNumberLabel[] = "用户号码：";
inline constexpr char kSelfNicknameLabel[] = "昵  称：";
inline constexpr char kOldPasswordLabel[] = "旧密码：";
inline constexpr char kNewPasswordLabel[] = "新密码：";
inline constexpr char kConfirmNewPasswordLabel[] = "确认新密码：";
// Tells the user that changes show only after entering again.
inline constexpr char kRefreshNote[] = "重新进入才能刷新";
inline constexpr char kOkButton[] = "确定";

// Room password window and upgrade notice.
inline constexpr char kPasswordMngCaption[] = "密码管理";
inline constexpr char kEnterRoomPassword[] = "请输入房间密码：";
inline constexpr char kLevelTooLow[] = "您的等级不够进入该房间，请升级VIP";
inline constexpr char kUpgradeNow[] = "立即升级";
// Not wording but part of an address: the room id is appended right after the equals sign, and the
// parameter name is sent exactly as spelt here.
inline constexpr char kUpgradeQuery[] = "?RooomID=";

// Room window: our own label for the profile button.
inline constexpr char kSelfInfoButton[] = "个人资料";

// Room window.
inline constexpr char kMicPanelSuffix[] = "号麦";
inline constexpr char kCoinsLabel[] = "金币：";
inline constexpr char kScoreLabel[] = "积分：";
inline constexpr char kRechargeButton[] = "充值";
// The copy-room button's label is our own.
inline constexpr char kCopyRoomButton[] = "复制房间";
// Says that the room's address is already copied, so it fits only once the clipboard holds it.
inline constexpr char kRoomLinkCopied[] =
    "房间地址已经复制，使用Ctrl+V粘贴快去告诉你的朋友一起来玩吧！";

// Member lists and the member information window.
inline constexpr char kMemberRowFont[] = "宋体";
inline constexpr char kMemberSearchHint[] = "查找用户";
inline constexpr char kUserInfoCaption[] = "查看资料";
inline constexpr char kUserInfoBasicTab[] = "基本信息";
inline constexpr char kUserInfoContactTab[] = "联系方式";
inline constexpr char kUserInfoNotPublic[] = "该用户信息不公开";
inline constexpr char kLevelLabel[] = "等级：";
inline constexpr char kCloseButton[] = "关闭";
inline constexpr char kUpdateButton[] = "更新";

// The control panel.
inline constexpr char kControlCaption[] = "控制面板";
inline constexpr char kMicButton[] = "上麦";
// The two hints name the action a click brings: "stop sending audio" while it is on, "allow
// sending audio" while it is off.
inline constexpr char kAudioSendOnHint[] = "停止发送音频";
inline constexpr char kAudioSendOffHint[] = "允许发送音频";
// Serves both the receive slider and the picture beside it.
inline constexpr char kReceiveVolumeHint[] = "调节接收音量";
inline constexpr char kSendVolumeHint[] = "调节麦克音量";
inline constexpr char kVideoSetupButton[] = "视频设置";
inline constexpr char kAudioSetupButton[] = "音频设置";
// The control panel ties this entry and the next two to the modes 0, 1 and 2 in its own table, so
// the order here has no effect.
inline constexpr char kPlaySongsEntry[] = "放歌";
inline constexpr char kMicrophoneEntry[] = "麦克风";
inline constexpr char kKaraokeEntry[] = "卡拉OK";
inline constexpr char kRoomManageButton[] = "房间管理";
inline constexpr char kRoomInfoEntry[] = "房间信息";
inline constexpr char kUserManageEntry[] = "用户管理";
// The button's text, separate from the menu entry kPlaySongsEntry.
inline constexpr char kPlaySongButton[] = "播放歌曲";
inline constexpr char kOwnPrivateMicButton[] = "我的私麦";

}  // namespace kiv::ui
