#pragma once

#include <string_view>

namespace kiv::web_defaults {

// Web addresses used when Config.ini names none. A deployment sets its own in Config.ini;
// these hosts are placeholders that resolve nowhere.
inline constexpr std::string_view kPaySiteRoot = "http://pay.kivroom.example/";
inline constexpr std::string_view kProductSiteRoot = "http://www.kivroom.example/";
inline constexpr std::string_view kGiftReceiptQuery =
    "http://www.kivroom.example/Query/QryReceive.aspx";

}  // namespace kiv::web_defaults
