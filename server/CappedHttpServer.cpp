/*
 * Serves one accepted connection per call of process_and_close_socket: the peer's address is
 * counted in by admit, serve answers its requests in turn, release counts it out and the socket is
 * closed. Requests are read through a DeadlineStream, whose deadline serve moves forward for each
 * request. The count per address is shared between worker threads under mutex_; the stream belongs
 * to one call of serve.
 */
#include "server/CappedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace kiv {
namespace {

using Clock = std::chrono::steady_clock;

std::string addressText(const sockaddr_storage& address, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        if (port) *port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        if (port) *port = ntohs(v6.sin6_port);
    }
    return text;
}

std::string peerAddress(socket_t sock, int* port = nullptr) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return addressText(address, port);
}

std::string localAddress(socket_t sock, int* port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return addressText(address, port);
}

// True when `events` comes within `wait`.
bool waitFor(socket_t sock, short events, std::chrono::milliseconds wait) {
    pollfd entry{sock, events, 0};
    // poll takes a negative timeout as no limit, so a wait already past becomes 0.
    const int ms = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
    // A hang-up or error counts as ready, so that the recv or send that follows can report it.
    return ::poll(&entry, 1, ms) > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

// One connection's socket as httplib reads and writes it, reads bounded by the request's
// deadline as well as by the wait between two reads.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::chrono::milliseconds readWait,
                   std::chrono::milliseconds writeWait)
        : sock_(sock), readWait_(readWait), writeWait_(writeWait) {}

    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }

    bool is_readable() const override {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        // Each read gets the smaller of the two limits: with a read wait of 5000 ms and 3000 ms
        // left it waits 3000, and with none left it fails without polling.
        return left.count() > 0 && waitFor(sock_, POLLIN, std::min(readWait_, left));
    }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeWait_); }

    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        return ::recv(sock_, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which by default ends the process.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peerAddress(sock_, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localAddress(sock_, &port);
    }
    socket_t socket() const override { return sock_; }

private:
    socket_t sock_;
    std::chrono::milliseconds readWait_;
    std::chrono::milliseconds writeWait_;
    // Starts at the clock's epoch, so reads fail until setDeadline is called.
    Clock::time_point deadline_{};
};

std::chrono::milliseconds toMs(time_t sec, time_t usec) {
    return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

}  // namespace

bool CappedHttpServer::process_and_close_socket(socket_t sock) {
    const std::string address = peerAddress(sock);
    bool served = false;
    // A refused peer is closed without an answer; release runs only after a successful admit, or
    // the count would drop below the connections still open.
    if (admit(address)) {
        served = serve(sock);
        release(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

// httplib's own keep-alive loop, with a deadline per request.
bool CappedHttpServer::serve(socket_t sock) {
    DeadlineStream stream(sock, toMs(read_timeout_sec_, read_timeout_usec_),
                          toMs(write_timeout_sec_, write_timeout_usec_));
    const auto keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
        // The first request may take requestDeadline to begin, later ones the keep-alive time; the
        // deadline for arriving whole starts only once the socket is ready.
        if (!waitFor(sock, POLLIN, served ? keepAlive : limits_.requestDeadline)) break;
        stream.setDeadline(Clock::now() + limits_.requestDeadline);
        bool closed = false;
        if (!process_request(stream, left == 1, closed, nullptr)) break;
        served = true;
        if (closed) break;
    }
    return served;
}

bool CappedHttpServer::admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto& open = open_[address];
    if (open >= limits_.connectionsPerAddress) return false;
    ++open;
    return true;
}

void CappedHttpServer::release(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    // Dropping the entry at 0 keeps open_ no larger than the number of addresses being served.
    if (found != open_.end() && --found->second == 0) open_.erase(found);
}

}  // namespace kiv
