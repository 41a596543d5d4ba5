/*
 * Gives a test a bare UDP endpoint on loopback that sends raw bytes or text and receives with a
 * time limit. The constructor binds the socket and records its port, which others need to reach
 * it. Both forms of `sendTo` end in the same send, and `receive` reports the sender's port so that
 * a test can answer.
 */
#include "tests/fakes/RawUdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kiv::testing {

RawUdpPeer::RawUdpPeer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is zero here, so the system assigns a free one and `getsockname` reads it back.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "raw UDP peer");
    }
    port_ = ntohs(address.sin_port);
}

RawUdpPeer::~RawUdpPeer() { ::close(fd_); }

std::uint32_t RawUdpPeer::loopbackAddress() { return htonl(INADDR_LOOPBACK); }

void RawUdpPeer::sendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
}

void RawUdpPeer::sendTo(std::uint16_t port, const std::string& text) const {
    // The explicit vector selects the byte overload; the string's terminator is not sent.
    sendTo(port, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<RawUdpPeer::Datagram> RawUdpPeer::receive(int timeoutMs) const {
    pollfd fd{fd_, POLLIN, 0};
    // Covers both a timeout and a failed `poll`.
    if (::poll(&fd, 1, timeoutMs) <= 0) return std::nullopt;
    Datagram datagram;
    datagram.bytes.resize(65536);
    sockaddr_in source{};
    socklen_t length = sizeof source;
    const ssize_t n = ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&source), &length);
    if (n < 0) return std::nullopt;
    // An empty datagram yields a result with no bytes, which differs from nothing received.
    datagram.bytes.resize(static_cast<std::size_t>(n));
    datagram.fromPort = ntohs(source.sin_port);
    return datagram;
}

}  // namespace kiv::testing
