#include "tests/fakes/LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace kiv::testing {
namespace {

// A bare loopback UDP socket, so the relay is checked independently of the project's sockets.
class Peer {
public:
    Peer() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Peer() { ::close(fd_); }

    std::uint16_t port() const { return port_; }

    void sendTo(std::uint16_t port, const std::string& text) const {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(port);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }

    // Waits up to two seconds for a datagram; empty when none came. `fromPort` gets the
    // sender's port.
    std::string receive(std::uint16_t* fromPort = nullptr) const {
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, 2000) <= 0) return {};
        char buffer[2048];
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&source), &length);
        if (fromPort) *fromPort = ntohs(source.sin_port);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST(LossyRelay, ForwardsBothWaysAndAnswersTheClientThatSpoke) {
    Peer server, client;
    LossyRelay relay(server.port(), LossProfile{}, 1);

    client.sendTo(relay.port(), "hello");
    std::uint16_t relayServerSide = 0;
    EXPECT_EQ(server.receive(&relayServerSide), "hello");
    server.sendTo(relayServerSide, "welcome");

    EXPECT_EQ(client.receive(), "welcome");
}

TEST(LossyRelay, ForcedDropsTakeTheNextDatagrams) {
    Peer server, client;
    LossyRelay relay(server.port(), LossProfile{}, 1);
    relay.dropNext(1);

    client.sendTo(relay.port(), "first");
    client.sendTo(relay.port(), "second");

    EXPECT_EQ(server.receive(), "second");
    EXPECT_EQ(relay.dropped(), 1u);
}

TEST(LossyRelay, DuplicatesArriveTwice) {
    Peer server, client;
    LossyRelay relay(server.port(), LossProfile{0, 100, 0}, 7);

    client.sendTo(relay.port(), "twice");

    EXPECT_EQ(server.receive(), "twice");
    EXPECT_EQ(server.receive(), "twice");
}

}  // namespace
}  // namespace kiv::testing
