/*
 * Serves the web pages on a real loopback port and drives them with an HTTP client. The fixture
 * joins the account, room, complaint and bookmark stores, the occupancy counts, the login throttle
 * and a hand-driven clock into one set of pages. Tests prepare data straight in the stores, send
 * requests, then judge by the page text or by what the stores hold afterwards. Time moves only
 * when a test advances the clock, so a block lasts exactly until the test ends it.
 */
#include "server/WebServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "server/LoginThrottle.h"
#include "server/RoomOccupancy.h"
#include "server/ServerSchema.h"

namespace kiv {
namespace {

class WebServerTest : public ::testing::Test {
protected:
    // The schema comes first because the account needs its table, and the server starts last, when
    // there is data to serve. Port 0 lets the system pick a free one. The account is created with
    // the MD5 digest of its password, the same form in which most pages here receive it.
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
        // The port is asked for on each call, so the helper still works after a test has restarted
        // the server on another one.
        httplib::Client client("127.0.0.1", server_.port());
        const auto result = client.Get(path.c_str());
        return result && result->status == 200 ? result->body : std::string();
    }
    // With no headers given, the request carries neither Origin nor Sec-Fetch-Site and is
    // accepted; the test of posts from other sites passes its own.
    std::string post(const std::string& path, const httplib::Params& form,
                     const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", server_.port());
        const auto result = client.Post(path.c_str(), headers, form);
        return result && result->status == 200 ? result->body : std::string();
    }
    std::string id() const { return std::to_string(ownerId_); }
    // Read from the store and not from a page, so a test sees what was really credited.
    std::int64_t coins() { return accounts_.find(ownerId_)->coins; }

    // The order of these members matters. The stores are built on db_, pages_ on the stores, the
    // throttle and the clock, and server_ on pages_; destruction runs backwards, so the server
    // goes before anything it serves from.
    Database db_{":memory:"};
    // The least iteration count keeps password hashing short, as many tests here hash or check
    // one.
    Accounts accounts_{db_, kMinPbkdf2Iterations};
    Rooms rooms_{db_, kMinPbkdf2Iterations};
    Complaints complaints_{db_};
    Bookmarks bookmarks_{db_};
    RoomOccupancy occupancy_;
    ManualEventLoop clock_;
    LoginThrottle throttle_;
    // The last value of the guard turns the demo coins on;
    // WithoutTheDemoCoinsTheRechargePageCreditsNothing builds its own pages with false.
    WebPages pages_{accounts_,  rooms_,     complaints_,
                    bookmarks_, occupancy_, WebGuard{&throttle_, &clock_, true}};
    WebServer server_{pages_};
    std::int32_t ownerId_ = 0;
};

TEST_F(WebServerTest, HallListsOpenRoomsAsRoomLinksWithMemberCounts) {
    const std::int32_t open = createRoom("欢乐大厅");
    createRoom("装修中的房间", false);
    // Entering twice is what the page must show as 2 out of 100.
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
    // The escaped form is looked for as well, because the two checks above would also pass on an
    // empty page.
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(WebServerTest, HallGreetsAVisitorByNameOnlyWithTheRightDigest) {
    const std::string id = std::to_string(ownerId_);
    EXPECT_NE(
        get("/hall?UserID=" + id + "&password=" + md5Hex("demo1234") + "&IsHide=0").find("小明"),
        std::string::npos);
    const std::string wrong = get("/hall?UserID=" + id + "&password=" + md5Hex("nope"));
    // A wrong digest still gets the hall, only without the greeting. This check is needed since an
    // empty reply would lack the name too.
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
    // Only the bookmark line is cut out, from its label up to the closing tag. The unmarked room
    // is open and so is listed elsewhere on the page, which would spoil the search for it below.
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
    // One loopback address, one from a private range and one from neither, which gets the text for
    // an unknown place.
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

TEST_F(WebServerTest, RechargeCreditsTheDemoCoinsOnlyToTheMemberWithHisDigestThroughPost) {
    const std::string digest = md5Hex("demo1234");
    const std::string form = get("/recharge?pay=" + id() + ",1001," + digest);
    EXPECT_NE(form.find("value=\"" + id() + "\""), std::string::npos);
    EXPECT_NE(form.find("演示"), std::string::npos);
    // With a wrong digest the page comes without any form to send.
    EXPECT_EQ(get("/recharge?pay=" + id() + ",1001," + md5Hex("nope")).find("<form"),
              std::string::npos);
    EXPECT_EQ(coins(), 0);

    EXPECT_NE(
        post("/recharge", {{"UserID", id()}, {"password", digest}, {"amount", "500"}}).find("500"),
        std::string::npos);
    EXPECT_EQ(coins(), 500);
    // From here on seven posts must leave the balance at 500: four amounts, the last of them too
    // large for 32 bits, then a missing digest, a wrong digest, and the right digest under another
    // user number. One check at the end covers them all.
    for (const char* amount : {"7", "-500", "", "99999999999"})
        post("/recharge", {{"UserID", id()}, {"password", digest}, {"amount", amount}});
    post("/recharge", {{"UserID", id()}, {"amount", "500"}});
    post("/recharge", {{"UserID", id()}, {"password", md5Hex("nope")}, {"amount", "500"}});
    post("/recharge", {{"UserID", "99999"}, {"password", digest}, {"amount", "500"}});
    EXPECT_EQ(coins(), 500);
}

// A page of another site posting through the member's browser moves nothing.
TEST_F(WebServerTest, PostsFromAnotherSiteAreRefused) {
    const std::string digest = md5Hex("demo1234");
    ASSERT_TRUE(accounts_.addScore(ownerId_, 100));
    // A page's own origin includes the port, which is known only once the server has started.
    const std::string self = "http://127.0.0.1:" + std::to_string(server_.port());
    const struct {
        httplib::Headers headers;
        bool accepted;
    } cases[] = {
        {{{"Origin", "http://evil.example"}}, false},
        {{{"Origin", "null"}}, false},
        {{{"Sec-Fetch-Site", "cross-site"}}, false},
        {{{"Origin", self}, {"Sec-Fetch-Site", "same-origin"}}, true},
    };
    // Grows only with an accepted post, so the balance stays 0 through the three refused cases and
    // reaches 100 with the last.
    std::int64_t expected = 0;
    for (const auto& c : cases) {
        const std::string page = post(
            "/recharge", {{"UserID", id()}, {"password", digest}, {"amount", "100"}}, c.headers);
        if (c.accepted) expected += 100;
        EXPECT_EQ(!page.empty(), c.accepted);
        EXPECT_EQ(coins(), expected);
    }
    // The exchange form is guarded in the same way: had this post passed, the score would have
    // dropped to 50.
    post("/exchange", {{"UserID", id()}, {"password", digest}, {"score", "50"}},
         {{"Origin", "http://evil.example"}});
    EXPECT_EQ(accounts_.find(ownerId_)->score, 100);
}

TEST_F(WebServerTest, WithoutTheDemoCoinsTheRechargePageCreditsNothing) {
    // A second set of pages over the same stores, served on its own port, so the fixture's server
    // stays as it is. The check of the balance therefore still looks at the right account.
    WebPages plain(accounts_, rooms_, complaints_, bookmarks_, occupancy_,
                   WebGuard{&throttle_, &clock_, false});
    WebServer server(plain);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    httplib::Client client("127.0.0.1", server.port());
    // Sent without the post helper, which returns an empty text for any status but 200, so the
    // refusal can be read whatever its status.
    const auto page = client.Post(
        "/recharge",
        httplib::Params{{"UserID", id()}, {"password", md5Hex("demo1234")}, {"amount", "100"}});
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("没有开通"), std::string::npos);
    EXPECT_EQ(coins(), 0);
}

// Guessing digests over the web costs what it costs on the hall port: the throttle is shared.
TEST_F(WebServerTest, DigestGuessesOnTheWebAreThrottledWithTheHallPort) {
    // Exactly as many wrong digests as the rule for one source address allows. After them the
    // throttle itself reports the loopback address as blocked, and even the right digest brings no
    // greeting.
    for (int i = 0; i < LoginThrottle::kSourceRule.limit; ++i)
        get("/hall?UserID=" + id() + "&password=" + md5Hex("guess" + std::to_string(i)));
    EXPECT_TRUE(throttle_.blocked(ownerId_, htonl(INADDR_LOOPBACK), true, clock_.tick()));
    EXPECT_EQ(get("/hall?UserID=" + id() + "&password=" + md5Hex("demo1234")).find("小明"),
              std::string::npos);
    // Moving the clock by the length of the block ends it, and the same request is greeted again.
    clock_.advance(LoginThrottle::kSourceRule.blockMs);
    EXPECT_NE(get("/hall?UserID=" + id() + "&password=" + md5Hex("demo1234")).find("小明"),
              std::string::npos);
}

TEST_F(WebServerTest, PagesCarryTheSecurityHeaders) {
    httplib::Client client("127.0.0.1", server_.port());
    // The plain-text address lookup is included, since the headers must be on every kind of answer
    // and not on HTML alone.
    for (const char* path : {"/hall", "/recharge", "/getip?ip=127.0.0.1"}) {
        const auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_NE(
            result->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos)
            << path;
        EXPECT_EQ(result->get_header_value("X-Frame-Options"), "DENY") << path;
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    }
}

// Connections that send nothing, or their headers a byte at a time, once took every worker;
// they come from one address here, and the visitor from another.
TEST_F(WebServerTest, IdleAndSlowConnectionsLeaveWorkersForPages) {
    std::vector<int> sockets;
    const auto connectOne = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        // The sockets are collected and kept open, because a closed one would no longer occupy the
        // server.
        sockets.push_back(fd);
        return fd;
    };
    for (int i = 0; i < 300; ++i) connectOne();
    // The blank line that ends the headers is left out, so the server is still waiting for the
    // rest of the request.
    constexpr std::string_view kUnfinished = "GET /hall HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(::send(connectOne(), kUnfinished.data(), kUnfinished.size(), 0),
                  static_cast<ssize_t>(kUnfinished.size()));
    httplib::Client client("127.0.0.1", server_.port());
    // Two seconds at most: if no worker is left for the page, the test fails instead of hanging.
    client.set_read_timeout(2, 0);
    const auto page = client.Get("/hall");
    EXPECT_TRUE(page && page->status == 200);
    // Closed only after the page has been fetched; closing earlier would free what the test wants
    // occupied.
    for (const int fd : sockets) ::close(fd);
}

TEST_F(WebServerTest, ExchangeTurnsScoreIntoCoinsForTheSignedInUser) {
    const std::string id = std::to_string(ownerId_);
    const std::string digest = md5Hex("demo1234");
    ASSERT_TRUE(accounts_.addScore(ownerId_, 100));
    EXPECT_NE(get("/exchange?UserID=" + id + "&password=" + digest + "&t=1").find("score"),
              std::string::npos);
    // The wrong digest must leave the score at 100. With the right one, 50 of it turn into 5
    // coins, ten to one, and 50 remain.
    post("/exchange", {{"UserID", id}, {"password", md5Hex("wrong")}, {"score", "50"}});
    EXPECT_EQ(accounts_.find(ownerId_)->score, 100);
    post("/exchange", {{"UserID", id}, {"password", digest}, {"score", "50"}});
    EXPECT_EQ(accounts_.find(ownerId_)->score, 50);
    EXPECT_EQ(accounts_.find(ownerId_)->coins, 5);
}

TEST_F(WebServerTest, ServicePagesAnswer) {
    // The helper gives an empty text for any status but 200, so looking for the doctype also
    // catches a page that fails.
    for (const char* path : {"/", "/pay", "/level", "/manage", "/complaints"})
        EXPECT_NE(get(path).find("<!DOCTYPE html>"), std::string::npos) << path;
}

TEST_F(WebServerTest, ComplaintsAreFiledByMembersWithTheirPasswordAFewAtATime) {
    // No password, a wrong one, and a text of blanks only: none of the three is filed. This form
    // takes the password itself, not the digest the other forms use.
    post("/complaints", {{"UserID", id()}, {"text", "没有密码"}});
    post("/complaints", {{"UserID", id()}, {"password", "wrong"}, {"text", "密码不对"}});
    post("/complaints", {{"UserID", id()}, {"password", "demo1234"}, {"text", "   "}});
    EXPECT_EQ(complaints_.count(), 0);
    // Two tries more than the rule allows, so the count must stop at the limit. Once the block has
    // run out, one more complaint goes through.
    for (int i = 0; i < WebPages::kComplaintRule.limit + 2; ++i)
        post("/complaints", {{"UserID", id()}, {"password", "demo1234"}, {"text", "房间太吵了"}});
    EXPECT_EQ(complaints_.count(), WebPages::kComplaintRule.limit);
    clock_.advance(WebPages::kComplaintRule.blockMs);
    post("/complaints", {{"UserID", id()}, {"password", "demo1234"}, {"text", "还是太吵"}});
    EXPECT_EQ(complaints_.count(), WebPages::kComplaintRule.limit + 1);
}

TEST_F(WebServerTest, RestartsAndRefusesAPortInUse) {
    // Remembered because stopping sets the port to 0. The second server must fail on it while the
    // first still listens; the restart then takes a new free port, which the get helper picks up.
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
