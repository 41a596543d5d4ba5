#include "server/CappedHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kiv {
namespace {

using namespace std::chrono_literals;

// The blank line that ends the headers is absent, so the server goes on waiting and the connection
// keeps its place.
constexpr std::string_view kUnfinished = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n";
// "Connection: close" makes the server hang up after its answer, so readUntilClosed returns at
// once instead of sitting out its wait.
constexpr std::string_view kWhole =
    "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

class CappedHttpServerTest : public ::testing::Test {
protected:
    CappedHttpServerTest() : server_(CappedHttpServer::Limits{2, 400ms}) {
        server_.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("served", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop is called, hence the thread. The wait that follows
        // makes sure that connections and the destructor's stop meet a server that is already
        // running.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~CappedHttpServerTest() override {
        // Closing the client ends first lets reads still pending in the server finish. The thread
        // must be joined before it is destroyed, or the program terminates.
        for (const int fd : sockets_) ::close(fd);
        server_.stop();
        thread_.join();
    }

    // A connection from `source`, one of the loopback addresses, with `text` sent on it.
    int connectFrom(const char* source, std::string_view text) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        // Port 0 in `from` leaves the choice of source port to the system; only the source address
        // is pinned, since the server counts by address.
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error
        // instead of a SIGPIPE that would kill the test program.
        EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
        // The fixture owns the descriptor from here on; a test that closes it itself must also
        // take it off this list.
        sockets_.push_back(fd);
        return fd;
    }

    // What the server sent before it closed the connection, or waited `wait` without closing
    // (then `closed` is false).
    static std::string readUntilClosed(int fd, std::chrono::milliseconds wait, bool& closed) {
        std::string received;
        // One deadline covers the whole call: the time left is worked out anew in each round, so
        // data arriving in pieces can't stretch the wait.
        const auto until = std::chrono::steady_clock::now() + wait;
        closed = false;
        while (!closed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[512];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result a reset; both count as closed.
            if (got <= 0)
                closed = true;
            else
                received.append(buffer, static_cast<std::size_t>(got));
        }
        return received;
    }

    CappedHttpServer server_;
    int port_ = 0;
    std::thread thread_;
    std::vector<int> sockets_;
};

TEST_F(CappedHttpServerTest, AnAddressHoldsOnlyItsShareOfConnectionsOthersAreStillServed) {
    const int first = connectFrom("127.0.0.2", kUnfinished);
    const int second = connectFrom("127.0.0.2", kUnfinished);
    bool closed = false;
    // The two waits add up to 200 ms, half the request deadline of 400 ms, so both connections
    // still hold their places when the third arrives.
    readUntilClosed(first, 100ms, closed);
    ASSERT_FALSE(closed) << "a connection within the share is kept";
    readUntilClosed(second, 100ms, closed);
    ASSERT_FALSE(closed);

    const int third = connectFrom("127.0.0.2", kWhole);
    // The request is complete, so an empty reply means a refusal and not a server still waiting
    // for the rest.
    EXPECT_EQ(readUntilClosed(third, 5s, closed), "");
    EXPECT_TRUE(closed) << "the third connection from one address is closed unanswered";

    const int visitor = connectFrom("127.0.0.3", kWhole);
    EXPECT_NE(readUntilClosed(visitor, 5s, closed).find("served"), std::string::npos);
}

TEST_F(CappedHttpServerTest, AConnectionThatLeavesFreesItsPlace) {
    ::close(connectFrom("127.0.0.2", kWhole));
    // The descriptor is closed already, and the next socket may be given the same number; left in
    // the list, it would be closed twice.
    sockets_.pop_back();
    const int held = connectFrom("127.0.0.2", kUnfinished);
    bool closed = false;
    readUntilClosed(held, 100ms, closed);
    ASSERT_FALSE(closed);
    // With a share of two, this one is served only if the departed connection no longer counts:
    // held and next make two, the departed one would make three.
    const int next = connectFrom("127.0.0.2", kWhole);
    EXPECT_NE(readUntilClosed(next, 5s, closed).find("served"), std::string::npos);
}

// Each byte comes well within the wait between two reads; the request as a whole does not.
TEST_F(CappedHttpServerTest, HeadersTrickledPastTheRequestDeadlineAreCutUnanswered) {
    const int fd = connectFrom("127.0.0.2", "G");
    bool closed = false;
    std::string answer;
    // One byte goes out every 50 ms. The request has 58 bytes, so it would need almost 3 s, while
    // the 400 ms deadline passes after about eight of them.
    for (std::size_t sent = 1; sent < kWhole.size() && !closed; ++sent) {
        answer += readUntilClosed(fd, 50ms, closed);
        if (!closed) ::send(fd, kWhole.data() + sent, 1, MSG_NOSIGNAL);
    }
    if (!closed) answer += readUntilClosed(fd, 2s, closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer.find("served"), std::string::npos);
}

}  // namespace
}  // namespace kiv
