/*
 * Opens, binds and closes one IPv4 UDP socket and moves single datagrams through it. Addresses
 * stay in network byte order throughout, while ports are in host order and converted at each
 * socket call. Setup and send failures throw, but a failed or timed-out receive gives an empty
 * optional.
 */
#include "tests/fakes/LoopbackUdp.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kiv {

LoopbackUdp::LoopbackUdp(std::uint16_t port, bool reuseAddress, std::uint32_t address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    // Set before `bind`, which is the call it affects.
    const int reuse = reuseAddress ? 1 : 0;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    socklen_t length = sizeof local;
    // Port 0 lets the system choose; `getsockname` then overwrites `local` with the port really
    // bound.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) < 0) {
        // `close` may change `errno`, so it is saved first. The destructor does not run when a
        // constructor throws, hence the close by hand.
        const int code = errno;
        ::close(fd_);
        throw std::system_error(code, std::generic_category(), "bind");
    }
    port_ = ntohs(local.sin_port);
}

LoopbackUdp::~LoopbackUdp() {
    ::close(fd_);
}

void LoopbackUdp::sendTo(std::span<const std::uint8_t> bytes, std::uint16_t port,
                         std::uint32_t address) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) < 0) {
        throw std::system_error(errno, std::generic_category(), "sendto");
    }
}

std::optional<Datagram> LoopbackUdp::receive(int waitMs) const {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, waitMs) <= 0) return std::nullopt;
    Datagram datagram;
    // Larger than any UDP payload, so nothing is cut off; the vector shrinks to the received size
    // below.
    datagram.bytes.resize(65536);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return std::nullopt;
    datagram.bytes.resize(static_cast<std::size_t>(got));
    datagram.address = from.sin_addr.s_addr;
    datagram.port = ntohs(from.sin_port);
    return datagram;
}

}  // namespace kiv
