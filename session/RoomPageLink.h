#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// The web address of a room's page, as a copied room link hands it to friends: the site (a
// trailing '/' is not doubled), the page path, the room id and the port the room is served on.
// Port 0, a room without a port, names none.
std::string roomPageLink(std::string_view site, std::int32_t roomId, std::uint16_t roomPort);

}  // namespace kiv
