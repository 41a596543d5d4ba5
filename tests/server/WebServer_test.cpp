#include "server/WebServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "foundation/Md5.h"
#include "server/RoomOccupancy.h"
#include "server/ServerSchema.h"

namespace kiv {
namespace {

class WebServerTest : public ::testing::Test {
protected:
    WebServerTest() {
        db_.migrate(serverSchemaSteps());
        UserProfile profile;
        profile.nickname = "小明";
        ownerId_ = accounts_.create(profile, md5Hex("demo1234")).value();
        EXPECT_TRUE(server_.start("127.0.0.1", 0));
    }

    std::int32_t createRoom(const std::string& name, bool open = true) {
        Room room;
        room.name = name;
        room.open = open;
        return rooms_.create(room, "");
    }

    // The body of a successful GET or POST; an empty text when the request failed.
    std::string get(const std::string& path) {
        httplib::Client client("127.0.0.1", server_.port());
        const auto result = client.Get(path.c_str());
        return result && result->status == 200 ? result->body : std::string();
    }
    std::string post(const std::string& path, const httplib::Params& form) {
        httplib::Client client("127.0.0.1", server_.port());
        const auto result = client.Post(path.c_str(), form);
        return result && result->status == 200 ? result->body : std::string();
    }

    Database db_{":memory:"};
    Accounts accounts_{db_};
    Rooms rooms_{db_};
    Complaints complaints_{db_};
    Bookmarks bookmarks_{db_};
    RoomOccupancy occupancy_;
    WebPages pages_{accounts_, rooms_, complaints_, bookmarks_, occupancy_};
    WebServer server_{pages_};
    std::int32_t ownerId_ = 0;
};

TEST_F(WebServerTest, HallListsOpenRoomsAsRoomLinksWithMemberCounts) {
    const std::int32_t open = createRoom("欢乐大厅");
    createRoom("装修中的房间", false);
    occupancy_.enter(open);
    occupancy_.enter(open);
    const std::string page = get("/hall?UserID=0&password=&IsHide=0");
    EXPECT_NE(page.find("href=\"kivroomid:" + std::to_string(open) + ",0\""), std::string::npos);
    EXPECT_NE(page.find("欢乐大厅"), std::string::npos);
    EXPECT_NE(page.find("2 / 100"), std::string::npos);
    EXPECT_EQ(page.find("装修中的房间"), std::string::npos);
    EXPECT_EQ(page.find("http://"), std::string::npos) << "the page must load nothing external";
}

TEST_F(WebServerTest, HallEscapesRoomNamesAndNotes) {
    Room room;
    room.name = "<script>alert(1)</script>";
    room.note = "<img src=x onerror=alert(2)>";
    rooms_.create(room, "");
    const std::string page = get("/hall");
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(WebServerTest, HallGreetsAVisitorByNameOnlyWithTheRightDigest) {
    const std::string id = std::to_string(ownerId_);
    EXPECT_NE(
        get("/hall?UserID=" + id + "&password=" + md5Hex("demo1234") + "&IsHide=0").find("小明"),
        std::string::npos);
    const std::string wrong = get("/hall?UserID=" + id + "&password=" + md5Hex("nope"));
    EXPECT_FALSE(wrong.empty());
    EXPECT_EQ(wrong.find("小明"), std::string::npos);
}

TEST_F(WebServerTest, HallListsTheSignedInVisitorsOpenBookmarkedRooms) {
    const std::int32_t marked = createRoom("音乐之声");
    const std::int32_t closed = createRoom("装修中的房间", false);
    createRoom("欢乐大厅");
    bookmarks_.add(ownerId_, marked);
    bookmarks_.add(ownerId_, closed);
    const std::string id = std::to_string(ownerId_);
    const std::string page = get("/hall?UserID=" + id + "&password=" + md5Hex("demo1234"));
    const std::size_t line = page.find("我的收藏：");
    ASSERT_NE(line, std::string::npos);
    const std::string bookmarks = page.substr(line, page.find("</p>", line) - line);
    EXPECT_NE(bookmarks.find("kivroomid:" + std::to_string(marked) + ",0\">音乐之声"),
              std::string::npos)
        << bookmarks;
    EXPECT_EQ(bookmarks.find("欢乐大厅"), std::string::npos) << bookmarks;
    EXPECT_EQ(bookmarks.find("装修中的房间"), std::string::npos) << bookmarks;
    const std::string wrong = get("/hall?UserID=" + id + "&password=" + md5Hex("nope"));
    EXPECT_EQ(wrong.find("我的收藏："), std::string::npos);
}

TEST_F(WebServerTest, GetIpNamesTheRangeOfTheQueriedAddress) {
    const struct {
        std::string_view ip;
        std::string_view location;
    } cases[] = {{"127.0.0.1", "本机"}, {"192.168.1.5", "局域网"}, {"8.8.8.8", "未知"}};
    httplib::Client client("127.0.0.1", server_.port());
    for (const auto& c : cases) {
        const auto result = client.Get(("/getip?ip=" + std::string(c.ip)).c_str());
        ASSERT_TRUE(result) << c.ip;
        EXPECT_EQ(result->body, c.location) << c.ip;
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    }
}

TEST_F(WebServerTest, RechargeCreditsCoinsOnlyThroughPost) {
    const std::string id = std::to_string(ownerId_);
    const std::string form = get("/recharge?pay=" + id + ",1001," + md5Hex("demo1234"));
    EXPECT_NE(form.find("value=\"" + id + "\""), std::string::npos);
    EXPECT_NE(form.find("演示"), std::string::npos);
    EXPECT_EQ(accounts_.find(ownerId_)->coins, 0);

    EXPECT_NE(post("/recharge", {{"UserID", id}, {"amount", "500"}}).find("500"),
              std::string::npos);
    EXPECT_EQ(accounts_.find(ownerId_)->coins, 500);
    for (const char* amount : {"7", "-500", "", "99999999999"})
        post("/recharge", {{"UserID", id}, {"amount", amount}});
    post("/recharge", {{"UserID", "99999"}, {"amount", "500"}});
    EXPECT_EQ(accounts_.find(ownerId_)->coins, 500);
}

TEST_F(WebServerTest, ExchangeTurnsScoreIntoCoinsForTheSignedInUser) {
    const std::string id = std::to_string(ownerId_);
    const std::string digest = md5Hex("demo1234");
    ASSERT_TRUE(accounts_.addScore(ownerId_, 100));
    EXPECT_NE(get("/exchange?UserID=" + id + "&password=" + digest + "&t=1").find("score"),
              std::string::npos);
    post("/exchange", {{"UserID", id}, {"password", md5Hex("wrong")}, {"score", "50"}});
    EXPECT_EQ(accounts_.find(ownerId_)->score, 100);
    post("/exchange", {{"UserID", id}, {"password", digest}, {"score", "50"}});
    EXPECT_EQ(accounts_.find(ownerId_)->score, 50);
    EXPECT_EQ(accounts_.find(ownerId_)->coins, 5);
}

TEST_F(WebServerTest, ServicePagesAndComplaintsAnswer) {
    for (const char* path : {"/", "/pay", "/level", "/manage", "/complaints"})
        EXPECT_NE(get(path).find("<!DOCTYPE html>"), std::string::npos) << path;
    post("/complaints", {{"UserID", std::to_string(ownerId_)}, {"text", "房间太吵了"}});
    post("/complaints", {{"UserID", std::to_string(ownerId_)}, {"text", "   "}});
    EXPECT_EQ(complaints_.count(), 1);
}

TEST_F(WebServerTest, RestartsAndRefusesAPortInUse) {
    const int port = server_.port();
    WebServer second(pages_);
    EXPECT_FALSE(second.start("127.0.0.1", port));
    server_.stop();
    EXPECT_EQ(server_.port(), 0);
    EXPECT_TRUE(server_.start("127.0.0.1", 0));
    EXPECT_FALSE(get("/hall").empty());
}

}  // namespace
}  // namespace kiv
