#pragma once

#include <string_view>

namespace kiv::web_defaults {

// Web addresses used when Config.ini names none. A deployment sets its own in Config.ini;
// these hosts are placeholders that resolve nowhere.
inline constexpr std::string_view kPaySiteRoot = "http://pay.kivroom.example/";
inline constexpr std::string_view kProductSiteRoot = "http://www.kivroom.example/";
inline constexpr std::string_view kGiftReceiptQuery =
    "http://www.kivroom.example/Query/QryReceive.aspx";
// The room pages that a copied room link opens: the web side of a kivserver on this machine,
// on its default HTTP port.
inline constexpr std::string_view kRoomPageSite = "http://127.0.0.1:23480";

}  // namespace kiv::web_defaults
