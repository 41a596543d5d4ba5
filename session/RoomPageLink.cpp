/*
 * Joins a site, the fixed page path and the room's numbers into a link.
 */
#include "session/RoomPageLink.h"

namespace kiv {
namespace {

constexpr std::string_view kRoomPagePath = "/kivoo_web_/index.htm";
constexpr std::string_view kRoomIdQuery = "?RoomID=";
constexpr std::string_view kPortQuery = "&vpport=";

}  // namespace

std::string roomPageLink(std::string_view site, std::int32_t roomId, std::uint16_t roomPort) {
    while (site.ends_with('/')) site.remove_suffix(1);
    std::string link = std::string(site) + std::string(kRoomPagePath) + std::string(kRoomIdQuery) +
                       std::to_string(roomId);
    // Room 7 on port 5000 ends in "?RoomID=7&vpport=5000"; with port 0 it ends in "?RoomID=7".
    if (roomPort != 0) link += std::string(kPortQuery) + std::to_string(roomPort);
    return link;
}

}  // namespace kiv
