#include "session/RoomPageLink.h"

#include <array>

namespace kiv {
namespace {

constexpr std::string_view kRoomPagePath = "/kivoo_web_/index.htm";
constexpr std::string_view kRoomIdQuery = "?RoomID=";
constexpr std::string_view kPortQuery = "&vpport=";
// The page's own port numbers, not the configured ones: the page maps them to its lines.
constexpr std::array<int, 3> kLinePorts = {20011, 20022, 20033};

}  // namespace

std::string roomPageLink(std::string_view site, std::int32_t roomId, std::int32_t networkLine) {
    while (site.ends_with('/')) site.remove_suffix(1);
    std::string link = std::string(site) + std::string(kRoomPagePath) + std::string(kRoomIdQuery) +
                       std::to_string(roomId);
    if (networkLine >= 1 && networkLine <= static_cast<std::int32_t>(kLinePorts.size())) {
        link += std::string(kPortQuery) +
                std::to_string(kLinePorts[static_cast<std::size_t>(networkLine - 1)]);
    }
    return link;
}

}  // namespace kiv
