/*
 * Plays a SOCKS5 proxy that follows a script for a single client on loopback. The constructor
 * listens and starts a thread, which accepts one connection and, for each step, reads a number of
 * bytes, replies and may hang up. The bytes read and the closed flag are shared with the test
 * under mutex_.
 */
#include "tests/transport/FakeSocks5Proxy.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace kiv {

FakeSocks5Proxy::FakeSocks5Proxy(std::vector<Step> script) : script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // The port is left at 0, so the kernel picks one and getsockname reads it back. Listening
    // starts before the thread does, so a client can connect as soon as the constructor returns.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
        ::listen(listenFd_, 1) < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&local), &length) < 0) {
        throw std::system_error(errno, std::generic_category(), "fake proxy listen");
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeSocks5Proxy::~FakeSocks5Proxy() {
    // Shutting the sockets down wakes the blocked accept or recv.
    ::shutdown(listenFd_, SHUT_RDWR);
    if (const int fd = clientFd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    // The listening descriptor is closed only after the thread has ended, so accept cannot meet a
    // reused number.
    thread_.join();
    ::close(listenFd_);
}

std::vector<std::uint8_t> FakeSocks5Proxy::associateReply(std::uint8_t code,
                                                          std::uint16_t relayPort) {
    return {0x05,
            code,
            0x00,
            0x01,
            127,
            0,
            0,
            1,
            static_cast<std::uint8_t>(relayPort >> 8),
            static_cast<std::uint8_t>(relayPort & 0xFF)};
}

std::vector<std::uint8_t> FakeSocks5Proxy::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool FakeSocks5Proxy::connectionClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool FakeSocks5Proxy::waitForConnectionClose() {
    std::unique_lock lock(mutex_);
    // False means the connection was still open after ten seconds. If it has closed already, the
    // call returns at once.
    return closedChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return closed_; });
}

void FakeSocks5Proxy::serve() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Reached when the destructor shuts the listener down before a client came. The connection is
    // then not marked closed.
    if (fd < 0) return;
    clientFd_ = fd;
    serveClient(fd);
    clientFd_ = -1;
    ::close(fd);
}

void FakeSocks5Proxy::serveClient(int fd) {
    for (const Step& step : script_) {
        // A client that hangs up in the middle of a step ends the script early.
        if (!readInto(fd, step.readBytes)) return markClosed();
        // With MSG_NOSIGNAL a client that has gone causes an error and not a SIGPIPE that would
        // end the test process.
        if (!step.reply.empty()) {
            ::send(fd, step.reply.data(), step.reply.size(), MSG_NOSIGNAL);
        }
        // The flag is set a moment before serve closes the descriptor.
        if (step.hangUp) return markClosed();
    }
    // Anything after the script is recorded too, until the client hangs up.
    while (readInto(fd, 1)) {
    }
    markClosed();
}

bool FakeSocks5Proxy::readInto(int fd, std::size_t count) {
    std::uint8_t byte = 0;
    // Reading single bytes never takes any that belong to the next step and keeps a partial
    // message: if 3 of 4 bytes come, those 3 are recorded and the result is false.
    for (std::size_t i = 0; i < count; ++i) {
        if (::recv(fd, &byte, 1, 0) != 1) return false;
        // Locked after recv, so received does not block while the proxy waits for data.
        std::lock_guard lock(mutex_);
        received_.push_back(byte);
    }
    return true;
}

void FakeSocks5Proxy::markClosed() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    closedChanged_.notify_all();
}

}  // namespace kiv
