/*
 * Relays datagrams between two loopback sockets on a thread of its own, one facing the client and
 * one facing the server. `run` waits for arrivals, due times or the stop event; `relayOne` decides
 * the fate of each datagram, and survivors go through `pass` to `sendTo`, directly or by way of
 * `delayed_`. Held and delayed datagrams belong to that thread alone, while the counters and the
 * drop switches are atomics shared with the test. The destructor stops the thread before it closes
 * the sockets.
 */
#include "tests/fakes/LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kiv::testing {
namespace {

// Returns a descriptor the caller must close. The port is left at zero, so the system picks one,
// reported in `portOut`.
int boundLoopbackSocket(std::uint16_t& portOut) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "relay socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Room for a burst of resends: the relay forwards one datagram at a time.
    const int bufferBytes = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "relay bind");
    }
    portOut = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LossyRelay::LossyRelay(std::uint16_t serverPort, LossProfile profile, std::uint32_t seed)
    : serverPort_(serverPort), profile_(profile), random_(seed) {
    std::uint16_t unused = 0;
    clientSideFd_ = boundLoopbackSocket(clientSidePort_);
    serverSideFd_ = boundLoopbackSocket(unused);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because `run` uses all three descriptors at once.
    thread_ = std::thread([this] { run(); });
}

LossyRelay::~LossyRelay() {
    const std::uint64_t one = 1;
    // Makes `stopFd_` readable, which ends even an unlimited `poll`. The join must precede the
    // closes, or the thread could poll closed descriptors. Datagrams still held or delayed are
    // discarded.
    [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(clientSideFd_);
    ::close(serverSideFd_);
    ::close(stopFd_);
}

void LossyRelay::run() {
    Direction towardsServer{clientSideFd_, serverSideFd_, std::nullopt};
    Direction towardsClient{serverSideFd_, clientSideFd_, std::nullopt};
    for (;;) {
        pollfd fds[3] = {
            {clientSideFd_, POLLIN, 0}, {serverSideFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // A held datagram waits for the next one of its direction, but not for ever: the
        // last one of a burst would otherwise be lost rather than late.
        const bool holding = towardsServer.held || towardsClient.held;
        // -1 makes `poll` wait without limit, as nothing is pending.
        int timeoutMs = holding ? kHoldLimitMs : -1;
        if (!delayed_.empty()) {
            const int dueMs = msUntilNextDue();
            // The shorter wait wins: a hold limit of 20 ms and a datagram due in 7 ms give 7.
            timeoutMs = timeoutMs < 0 ? dueMs : std::min(timeoutMs, dueMs);
        }
        const int ready = ::poll(fds, 3, timeoutMs);
        // After an interrupting signal, `revents` is still zero in all entries, so the loop just
        // goes round again.
        if (ready < 0 && errno != EINTR) return;
        if (fds[2].revents) return;
        sendDue();
        if (ready == 0) {
            releaseHeld(towardsServer, true);
            releaseHeld(towardsClient, false);
            continue;
        }
        // One datagram per side and round; if more are queued, the next `poll` returns at once.
        if (fds[0].revents & POLLIN) relayOne(towardsServer, true);
        if (fds[1].revents & POLLIN) relayOne(towardsClient, false);
    }
}

void LossyRelay::relayOne(Direction& direction, bool towardsServer) {
    std::vector<std::uint8_t> bytes(65536);
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    const ssize_t n = ::recvfrom(direction.from, bytes.data(), bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (n < 0) return;
    bytes.resize(static_cast<size_t>(n));
    if (towardsServer) {
        ++fromClient_;
        // Answers go to this address from now on, so a new client takes over from the last one.
        clientAddress_ = source.sin_addr.s_addr;
        clientPort_ = ntohs(source.sin_port);
    }

    // All three draws are made for each datagram, in this order and before any early return.
    // Otherwise a blackout or forced drop would shift the random sequence for later datagrams. A
    // draw is 0 to 99, so 0 percent never hits and 100 always does.
    std::uniform_int_distribution<int> percent(0, 99);
    bool drop = percent(random_) < profile_.dropPercent;
    // With a cap of 2, the first two hits on the same bytes count 1 and 2 and are dropped; the
    // third counts 3 and passes. The count is keyed by content and shared by both directions.
    if (drop && profile_.maxDropsOfOneDatagram > 0)
        drop = ++dropsOf_[bytes] <= profile_.maxDropsOfOneDatagram;
    const bool duplicate = percent(random_) < profile_.duplicatePercent;
    const bool reorder = percent(random_) < profile_.reorderPercent;
    // Tested before the forced drops, so a blackout does not use them up.
    if (blackout_) {
        ++dropped_;
        return;
    }
    if (forcedDrops_ > 0) {
        --forcedDrops_;
        ++dropped_;
        return;
    }
    if (drop) {
        ++dropped_;
        return;
    }
    // Each direction holds one datagram at most. While A is held, B is passed even if drawn for
    // reordering, and A follows it: A, B leave as B, A.
    if (reorder && !direction.held) {
        direction.held = std::move(bytes);
        return;
    }
    // Each copy draws its own jitter, so the two may arrive apart.
    if (duplicate) pass(direction.to, bytes, towardsServer);
    pass(direction.to, std::move(bytes), towardsServer);
    releaseHeld(direction, towardsServer);
}

void LossyRelay::releaseHeld(Direction& direction, bool towardsServer) {
    if (!direction.held) return;
    pass(direction.to, std::move(*direction.held), towardsServer);
    direction.held.reset();
}

void LossyRelay::pass(int fd, std::vector<std::uint8_t> bytes, bool towardsServer) {
    if (profile_.jitterMs <= 0) {
        sendTo(fd, bytes, towardsServer);
        return;
    }
    // A jitter of 30 gives waits of 0 to 60 ms, 30 on average.
    std::uniform_int_distribution<int> waitMs(0, 2 * profile_.jitterMs);
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs(random_));
    // Sorted by due time; entries with the same time keep their order of insertion.
    delayed_.emplace(due, Delayed{fd, std::move(bytes), towardsServer});
}

void LossyRelay::sendDue() {
    const auto now = std::chrono::steady_clock::now();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
        const Delayed& d = delayed_.begin()->second;
        sendTo(d.fd, d.bytes, d.towardsServer);
        delayed_.erase(delayed_.begin());
    }
}

// `delayed_` must not be empty. An overdue entry gives 0, since a negative timeout would make
// `poll` wait without limit.
int LossyRelay::msUntilNextDue() const {
    const auto wait = delayed_.begin()->first - std::chrono::steady_clock::now();
    // Rounded up, so that the wake-up does not come a little early and spin.
    return std::max<int>(
        0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

void LossyRelay::sendTo(int fd, const std::vector<std::uint8_t>& bytes, bool towardsServer) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (towardsServer) {
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(serverPort_);
    } else {
        if (clientPort_ == 0) return;  // nobody to answer yet
        target.sin_addr.s_addr = clientAddress_;
        target.sin_port = htons(clientPort_);
    }
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&target),
             sizeof target);
    // Counts sends, so a duplicated datagram adds two.
    ++forwarded_;
}

}  // namespace kiv::testing
