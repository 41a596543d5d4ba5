#pragma once

#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace kiv {

class Rooms;

// Where a copied room link points on the web side.
inline constexpr std::string_view kRoomPagePath = "/kivoo_web_/index.htm";

struct RoomPageAnswer {
    int status = 200;
    std::string html;
};

// The page a copied room link opens in a browser: which room it is, on which room port, and
// how to open it in kivRoom. `roomId` and `port` are the link's query values as they came.
RoomPageAnswer roomPage(Rooms& rooms, std::string_view roomId, std::string_view port);

// Serves the page at kRoomPagePath (query RoomID and vpport).
void addRoomPageRoute(httplib::Server& server, Rooms& rooms);

}  // namespace kiv
