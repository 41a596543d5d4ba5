/*
 * Fetches the room page over HTTP from a web server running on an in-memory database. Each case
 * stores a room through createRoom, requests the page with get() and looks for text in the body.
 * Together they cover the page's content and headers, the escaping of stored and linked text, and
 * the 404 for a room that cannot be found.
 */
#include "server/RoomPage.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "server/RoomOccupancy.h"
#include "server/ServerSchema.h"
#include "server/WebServer.h"

namespace kiv {
namespace {

class RoomPageTest : public ::testing::Test {
protected:
    RoomPageTest() {
        // The tables must exist before a case stores a room, and the server must be started before
        // get() asks for its port; port 0 takes a free one.
        db_.migrate(serverSchemaSteps());
        EXPECT_TRUE(server_.start("127.0.0.1", 0));
    }

    std::int32_t createRoom(const std::string& name, const std::string& note) {
        Room room;
        room.name = name;
        room.note = note;
        return rooms_.create(room, "");
    }

    httplib::Result get(const std::string& query) {
        httplib::Client client("127.0.0.1", server_.port());
        return client.Get(std::string(kRoomPagePath) + query);
    }

    // Declaration order matters: the stores refer to the database, the pages to the stores and the
    // server to the pages, so the server is destroyed first.
    Database db_{":memory:"};
    Accounts accounts_{db_, kMinPbkdf2Iterations};
    Rooms rooms_{db_, kMinPbkdf2Iterations};
    Complaints complaints_{db_};
    Bookmarks bookmarks_{db_};
    RoomOccupancy occupancy_;
    WebPages pages_{accounts_, rooms_, complaints_, bookmarks_, occupancy_};
    WebServer server_{pages_};
};

TEST_F(RoomPageTest, NamesTheRoomItsPortAndHowToOpenItInTheClient) {
    const std::int32_t id = createRoom("欢乐大厅", "大家一起聊");
    const std::string number = std::to_string(id);
    const auto answer = get("?RoomID=" + number + "&vpport=20022");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    for (const std::string& part :
         {std::string("<title>欢乐大厅</title>"), std::string("<h1>欢乐大厅</h1>"),
          "房间号码：" + number, std::string("房间端口：20022"), std::string("大家一起聊"),
          "kivRoom --enter-room=" + number}) {
        EXPECT_NE(answer->body.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(answer->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST_F(RoomPageTest, EscapesWhatComesFromTheStoreAndTheLink) {
    const std::int32_t id = createRoom("<b>房</b>\"'&", "<script>x()</script>");
    // The port decodes to <script>, which is no number, so the page must leave the port line out
    // altogether.
    const auto answer = get("?RoomID=" + std::to_string(id) + "&vpport=%3Cscript%3E");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.find("<script>"), std::string::npos);
    EXPECT_EQ(answer->body.find("<b>房"), std::string::npos);
    // The name holds all five characters that need escaping: <, >, double quote, single quote and
    // &.
    EXPECT_NE(answer->body.find("&lt;b&gt;房&lt;/b&gt;&quot;&#39;&amp;"), std::string::npos)
        << answer->body;
    EXPECT_EQ(answer->body.find("房间端口"), std::string::npos);
}

TEST_F(RoomPageTest, AnUnknownOrMalformedRoomIsNotFound) {
    // One room exists, so the 404s below come from the queries and not from an empty store.
    createRoom("欢乐大厅", "");
    for (const char* query :
         {"?RoomID=999999", "?RoomID=abc", "?RoomID=", "", "?RoomID=-1", "?RoomID=%3Cb%3E"}) {
        const auto answer = get(query);
        ASSERT_TRUE(answer) << query;
        EXPECT_EQ(answer->status, 404) << query;
        EXPECT_NE(answer->body.find("房间不存在"), std::string::npos) << query;
        // The last query decodes to <b>; the error page must not echo it as markup.
        EXPECT_EQ(answer->body.find("<b>"), std::string::npos) << query;
    }
}

}  // namespace
}  // namespace kiv
