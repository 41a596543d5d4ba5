#pragma once

#include <string_view>

namespace kiv::chat_text {

// Pieces of the chat lines, shown to the user as written.
inline constexpr std::string_view kEveryone = "大家";
inline constexpr std::string_view kTo = " 对 ";
inline constexpr std::string_view kSays = " 说: ";
inline constexpr std::string_view kWhispers = " 悄悄说: ";
inline constexpr std::string_view kGaveTo = "送给";
inline constexpr std::string_view kGaveToSpaced = " 送给 ";
inline constexpr std::string_view kGiftColon = "：";
inline constexpr std::string_view kGiftTotal = ", 共";
inline constexpr std::string_view kAnonymousGiver = "匿名 ";
inline constexpr std::string_view kAnonymousSuffix = " 匿名 ";
inline constexpr std::string_view kCards = "张";
inline constexpr std::string_view kGoldCard = " 弥朵金卡(";
inline constexpr std::string_view kEntered = " 进入本房间";
inline constexpr std::string_view kLeft = " 退出房间";
inline constexpr std::string_view kNoticeTitle = "☆房间公告☆： ";
inline constexpr std::string_view kPublished = "  发布";
inline constexpr std::string_view kDefaultHeadPicture = "默认头像.bmp";

}  // namespace kiv::chat_text
