/*
 * Compares whole links from roomPageLink with a table of sites, room ids and ports: slashes at the
 * end of the site are dropped, the fixed page path and RoomID follow, and vpport is added for a
 * port other than 0.
 */
#include "session/RoomPageLink.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

struct LinkCase {
    const char* site;
    std::int32_t roomId;
    std::uint16_t roomPort;
    const char* link;
};

TEST(RoomPageLink, NamesThePagePathTheRoomAndThePortItIsServedOn) {
    // The room id is signed and printed as it is, so -3 stays -3, and an empty site leaves a link
    // that starts at the path.
    const LinkCase cases[] = {
        {"http://127.0.0.1:23480", 1001, 20011,
         "http://127.0.0.1:23480/kivoo_web_/index.htm?RoomID=1001&vpport=20011"},
        {"http://127.0.0.1:23480", 1002, 41476,
         "http://127.0.0.1:23480/kivoo_web_/index.htm?RoomID=1002&vpport=41476"},
        {"http://rooms.example/", 7, 65535,
         "http://rooms.example/kivoo_web_/index.htm?RoomID=7&vpport=65535"},
        {"http://rooms.example//", 7, 1,
         "http://rooms.example/kivoo_web_/index.htm?RoomID=7&vpport=1"},
        // A room without a port has none to name.
        {"http://rooms.example", 7, 0, "http://rooms.example/kivoo_web_/index.htm?RoomID=7"},
        {"http://rooms.example", -3, 0, "http://rooms.example/kivoo_web_/index.htm?RoomID=-3"},
        {"", 1001, 20011, "/kivoo_web_/index.htm?RoomID=1001&vpport=20011"},
    };
    for (const LinkCase& c : cases) {
        EXPECT_EQ(roomPageLink(c.site, c.roomId, c.roomPort), c.link)
            << c.site << " " << c.roomId << " port " << c.roomPort;
    }
}

}  // namespace
}  // namespace kiv
