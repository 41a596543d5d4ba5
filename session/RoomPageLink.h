#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// The web address of a room's page, as a copied room link hands it to friends: the site (a
// trailing '/' is not doubled), the page path, the room id and the port of its network line.
// A line other than 1, 2 or 3 names no port.
std::string roomPageLink(std::string_view site, std::int32_t roomId, std::int32_t networkLine);

}  // namespace kiv
