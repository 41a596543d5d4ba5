/*
 * Holds the video panel's Chinese strings as compile-time views of literals, so including files
 * share them without a separate definition. A view's length counts bytes, not characters.
 */
#pragma once

#include <string_view>

// What the video panel says: caption, hints and its user menu.

namespace kiv::video_text {

inline constexpr std::string_view kCaption = "视频";
// The leading spaces are part of the text; trimming them would join it to whatever is put before
// it.
inline constexpr std::string_view kMicTime = "   麦时:";
inline constexpr std::string_view kSeconds = "秒";

inline constexpr std::string_view kShrinkHint = "缩小视频";
inline constexpr std::string_view kEnlargeHint = "放大视频";
// This pair names audio and video together (音视频), the next pair audio alone (音频); the wording
// differs by one character.
inline constexpr std::string_view kVideoOnHint = "允许音视频";
inline constexpr std::string_view kVideoOffHint = "禁止音视频";
inline constexpr std::string_view kAudioOnHint = "允许音频";
inline constexpr std::string_view kAudioOffHint = "禁止音频";
inline constexpr std::string_view kLevelHint = "音量显示";
inline constexpr std::string_view kUserMenuHint = "用户菜单";
inline constexpr std::string_view kHomeHint = "返回原位";
inline constexpr std::string_view kCloseHint = "关闭视频";

inline constexpr std::string_view kSelectUser = "选中聊天用户";
inline constexpr std::string_view kSelectGive = "选中赠送用户";
inline constexpr std::string_view kDispInfo = "查看用户资料";
inline constexpr std::string_view kSeparator = "-";
inline constexpr std::string_view kCancelMic = "抱用户下麦";
inline constexpr std::string_view kAddMicTime = "添加麦时";
inline constexpr std::string_view kForbid = "对其禁言";
inline constexpr std::string_view kUnforbid = "解除禁言";
inline constexpr std::string_view kDropUser = "踢出房间";

}  // namespace kiv::video_text
