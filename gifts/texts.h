#pragma once

#include <string_view>

namespace kiv {

// Gift names and the category that the client treats apart, as they stand in Gift.dat.
inline constexpr std::string_view kGoldCardGiftName = "弥朵金卡";
inline constexpr std::string_view kSilverCardGiftName = "弥朵银卡";
inline constexpr std::string_view kChequeGiftName = "支票";
inline constexpr std::string_view kBrickGiftName = "板砖";
inline constexpr std::string_view kFlashCategory = "Flash";

// The give panel.
inline constexpr std::string_view kUnitPriceHint = "单价:";
inline constexpr std::string_view kGiveTo = "送给";
inline constexpr std::string_view kCountLabel = "数量";
inline constexpr std::string_view kAnonymous = "匿名";

}  // namespace kiv
