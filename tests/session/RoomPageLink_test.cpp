#include "session/RoomPageLink.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

struct LinkCase {
    const char* site;
    std::int32_t roomId;
    std::int32_t networkLine;
    const char* link;
};

TEST(RoomPageLink, NamesThePagePathTheRoomAndThePortOfItsLine) {
    const LinkCase cases[] = {
        {"http://127.0.0.1:23480", 1001, 1,
         "http://127.0.0.1:23480/kivoo_web_/index.htm?RoomID=1001&vpport=20011"},
        {"http://127.0.0.1:23480", 1002, 2,
         "http://127.0.0.1:23480/kivoo_web_/index.htm?RoomID=1002&vpport=20022"},
        {"http://rooms.example/", 7, 3,
         "http://rooms.example/kivoo_web_/index.htm?RoomID=7&vpport=20033"},
        {"http://rooms.example//", 7, 1,
         "http://rooms.example/kivoo_web_/index.htm?RoomID=7&vpport=20011"},
        // A descriptor with an unknown line has no room port to name.
        {"http://rooms.example", 7, 0, "http://rooms.example/kivoo_web_/index.htm?RoomID=7"},
        {"http://rooms.example", 7, 4, "http://rooms.example/kivoo_web_/index.htm?RoomID=7"},
        {"http://rooms.example", -3, -1, "http://rooms.example/kivoo_web_/index.htm?RoomID=-3"},
        {"", 1001, 1, "/kivoo_web_/index.htm?RoomID=1001&vpport=20011"},
    };
    for (const LinkCase& c : cases) {
        EXPECT_EQ(roomPageLink(c.site, c.roomId, c.networkLine), c.link)
            << c.site << " " << c.roomId << " line " << c.networkLine;
    }
}

}  // namespace
}  // namespace kiv
