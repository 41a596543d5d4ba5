/*
 * Runs an IPv4 UDP socket whose incoming datagrams are handled on a receive thread, either
 * directly or through a SOCKS5 relay. Activation binds the socket, sets up the relay if asked,
 * then starts the thread; deactivation stops the thread before it closes the descriptor. On each
 * wake-up the thread either calls OnDataReady, which fetches the datagram with recvFrom, or drains
 * the socket in batches for OnBatchReady. Sends run on the caller's thread and keep their working
 * buffers on the stack. relayed_ picks the path for both directions and does not change while the
 * thread runs.
 */
#include "transport/qzUdp.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "transport/qzUdpException.h"
#include "transport/texts.h"

namespace kiv {

// The arrays run in parallel for a read: headers[i] points to vectors[i] and sources[i], and
// vectors[i] to bytes[i]. datagrams is packed instead, so entry i may refer to a later slot. Its
// spans point into bytes and go stale at the next read. bytes alone takes 64 * 2048 = 131072
// bytes.
struct TqzUDPSocket::BatchBuffers {
    std::array<std::array<std::uint8_t, kBatchDatagramBytes>, kBatchDatagrams> bytes;
    std::array<mmsghdr, kBatchDatagrams> headers;
    std::array<iovec, kBatchDatagrams> vectors;
    std::array<sockaddr_in, kBatchDatagrams> sources;
    std::array<UdpDatagram, kBatchDatagrams> datagrams;
    std::size_t count = 0;
};

namespace {

// The value is the same in either byte order, so it is compared without conversion.
constexpr std::uint32_t kInvalidAddress = 0xFFFFFFFF;
// A flood must not keep the receive thread from noticing a stop request: after this many full
// batches it waits again, which returns at once while more is queued.
constexpr int kFullBatchesPerWake = 16;

bool isWouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}

// An ICMP port-unreachable from an earlier send surfaces on a later read; nothing was received.
bool isEchoedReset(int code) {
    return code == ECONNREFUSED || code == ECONNRESET;
}

sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    return to;
}

int setFlag(int fd, int option, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

TqzUDPSocket::TqzUDPSocket() = default;

TqzUDPSocket::~TqzUDPSocket() {
    deactivate();
}

void TqzUDPSocket::setActive(bool active) {
    if (active == active_) return;
    // Deactivating from a handler would destroy the thread object while its own code still runs.
    // Setting the current value returns above and does not throw here.
    if (thread_ && thread_->isCurrentThread()) {
        throw std::logic_error("a UDP socket cannot be switched from its own receive thread");
    }
    active ? activate() : deactivate();
}

void TqzUDPSocket::activate() {
    if (int code = openSocket(); code != 0) {
        // A handler that sets code to 0 makes setActive return normally with the socket still
        // inactive, so a caller that relies on this checks active().
        if (OnError) OnError(*this, UdpErrorKind::Opening, code);
        if (code != 0) throw TUDPException(transport_text::kOpenFailed, code);
        return;
    }
    // The relay comes after the bind because the association names port_, and before the thread
    // because that reads relayed_ and relay_ without a lock.
    if (proxyEnabled_) openRelay();
    active_ = true;
    startThread();
}

// Returns 0 or the errno value of the step that failed; the socket is closed again then.
int TqzUDPSocket::openSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return errno;
    const sockaddr_in local = socketAddress(localAddress_, port_);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    // No SO_REUSEADDR: on Linux it lets bind(0) hand out a port that another live socket
    // holds (only the newest then receives) and lets anyone bind a server's port beside it.
    if (setFlag(fd_, SO_BROADCAST, broadcast_) < 0 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &boundLength) < 0) {
        // Saved before closeSocket, whose close may change errno.
        const int code = errno;
        closeSocket();
        return code;
    }
    // A port chosen by the system is stored here and stays after deactivation, so the next
    // activation asks for the same one unless setPort is called.
    port_ = ntohs(bound.sin_port);
    return 0;
}

void TqzUDPSocket::openRelay() {
    try {
        relay_ = proxyControl_.associate(proxy_, INADDR_ANY, port_);
    } catch (...) {
        // active_ is still false, so a later setActive(false) would return early and leave the
        // descriptor open.
        closeSocket();
        throw;
    }
    relayed_ = true;
}

void TqzUDPSocket::startThread() {
    int code = 0;
    try {
        // The default size stands for the system's own buffer: forcing 8 KiB on Linux, which
        // also counts its bookkeeping, would leave room for only a handful of datagrams.
        if (sendBufferSize_ != kDefaultBufferBytes) {
            applyBufferSize(SO_SNDBUF, sendBufferSize_, transport_text::kSendBufferFailed);
        }
        if (receiveBufferSize_ != kDefaultBufferBytes) {
            applyBufferSize(SO_RCVBUF, receiveBufferSize_, transport_text::kReceiveBufferFailed);
        }
        if (OnBatchReady && !batch_) batch_ = std::make_unique<BatchBuffers>();
        thread_ = std::make_unique<TqzUDPRecvThread>(
            fd_, waitTimeoutMs_,
            TqzUDPRecvThread::Handlers{[this] { onReadable(); }, [this] { onTimeout(); }});
        thread_->start();
        return;
    } catch (const TUDPException& e) {
        code = e.code();
    } catch (const std::system_error& e) {
        code = e.code().value();
    }
    // Undoes the bind, the association and active_ in one go, whichever step failed. The exception
    // keeps the error number but not the text of a buffer failure.
    deactivate();
    throw TUDPException(transport_text::kListenThreadFailed, code);
}

void TqzUDPSocket::deactivate() {
    if (thread_) {
        // The thread stops first, since it may be reading from fd_; a descriptor closed under it
        // could be reused for something else.
        thread_->stop();
        pastHandlerFailures_ += thread_->handlerFailures();
        thread_.reset();
    }
    closeSocket();
    proxyControl_.close();
    relayed_ = false;
    active_ = false;
}

void TqzUDPSocket::closeSocket() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

// While inactive the value is only stored. While active it is applied as given, so going back to
// 8192 sets that size, whereas activation leaves the default to the system.
void TqzUDPSocket::setSendBufferSize(int bytes) {
    if (bytes == sendBufferSize_) return;
    sendBufferSize_ = bytes;
    if (active_) applyBufferSize(SO_SNDBUF, bytes, transport_text::kSendBufferFailed);
}

void TqzUDPSocket::setReceiveBufferSize(int bytes) {
    if (bytes == receiveBufferSize_) return;
    receiveBufferSize_ = bytes;
    if (active_) applyBufferSize(SO_RCVBUF, bytes, transport_text::kReceiveBufferFailed);
}

void TqzUDPSocket::applyBufferSize(int option, int bytes, std::string_view failureText) {
    if (::setsockopt(fd_, SOL_SOCKET, option, &bytes, sizeof bytes) < 0) {
        throw TUDPException(failureText, errno);
    }
}

std::uint64_t TqzUDPSocket::handlerFailures() const {
    return pastHandlerFailures_ + (thread_ ? thread_->handlerFailures() : 0);
}

void TqzUDPSocket::onReadable() {
    if (OnBatchReady) {
        drainBatches();
        return;
    }
    const std::uint64_t readsBefore = reads_;
    try {
        // Nothing has been read yet, so lastSender_ still names the source of the previous
        // datagram; as a reference it changes once the handler reads with recvFrom.
        if (OnDataReady) OnDataReady(*this, lastSender_);
    } catch (...) {
        // An unread datagram has to go even when the handler throws, or the same one would wake
        // the thread again.
        dropIfUnread(readsBefore);
        throw;
    }
    dropIfUnread(readsBefore);
}

void TqzUDPSocket::drainBatches() {
    // With 200 datagrams queued, the direct reads return 64, 64, 64 and 8, and the short one ends
    // the loop. The limit is 16 * 64 = 1024 datagrams per wake-up.
    for (int round = 0; round < kFullBatchesPerWake; ++round) {
        const std::size_t read = relayed_ ? readRelayedBatch() : readDirectBatch();
        if (batch_->count > 0)
            OnBatchReady(*this,
                         std::span<const UdpDatagram>(batch_->datagrams.data(), batch_->count));
        if (read < kBatchDatagrams) return;
    }
}

// Returns how many datagrams the call took off the socket (kBatchDatagrams: read again);
// batch_->count of them are delivered.
std::size_t TqzUDPSocket::readDirectBatch() {
    BatchBuffers& batch = *batch_;
    batch.count = 0;
    // The headers are rebuilt for each call because the kernel overwrites the name length and
    // flags in them.
    for (std::size_t i = 0; i < kBatchDatagrams; ++i) {
        batch.vectors[i] = iovec{batch.bytes[i].data(), kBatchDatagramBytes};
        batch.headers[i] = mmsghdr{};
        batch.headers[i].msg_hdr.msg_name = &batch.sources[i];
        batch.headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        batch.headers[i].msg_hdr.msg_iov = &batch.vectors[i];
        batch.headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = ::recvmmsg(fd_, batch.headers.data(), kBatchDatagrams, MSG_DONTWAIT, nullptr);
    if (got < 0) {
        const int code = errno;
        // count is 0 here, so no handler runs and the drain loop goes on to its next round.
        if (isEchoedReset(code) || code == EINTR)
            return kBatchDatagrams;  // the error is taken off the socket now: read on
        receiveFailed(code);
        return 0;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
        const mmsghdr& header = batch.headers[i];
        // A 2049-byte datagram would arrive cut to 2048 bytes, so it is dropped rather than
        // delivered in part.
        if ((header.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
            countDropped();
            continue;
        }
        if (header.msg_len == 0) continue;
        const sockaddr_in& from = batch.sources[i];
        // Skipped slots leave no gap: if the middle one of three is truncated, entries 0 and 1
        // refer to slots 0 and 2.
        batch.datagrams[batch.count++] =
            UdpDatagram{from.sin_addr.s_addr, ntohs(from.sin_port),
                        std::span<const std::uint8_t>(batch.bytes[i].data(), header.msg_len)};
    }
    if (batch.count > 0) {
        const UdpDatagram& last = batch.datagrams[batch.count - 1];
        lastSender_ = UdpSender{last.address, last.port};
    }
    return static_cast<std::size_t>(got);
}

// Relayed datagrams are read one at a time: the proxy path is not the fast one.
std::size_t TqzUDPSocket::readRelayedBatch() {
    BatchBuffers& batch = *batch_;
    batch.count = 0;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    const int length = recvRelayed(batch.bytes[0], port, address);
    if (length > 0) {
        batch.datagrams[0] = UdpDatagram{
            address, port,
            std::span<const std::uint8_t>(batch.bytes[0].data(), static_cast<std::size_t>(length))};
        batch.count = 1;
        lastSender_ = UdpSender{address, port};
    }
    // Zero ends the drain loop after one datagram; the level-triggered wait wakes again for the
    // next.
    return 0;
}

void TqzUDPSocket::onTimeout() {
    if (OnTimeout) OnTimeout(*this);
}

// A datagram left in the socket would wake the level-triggered wait again at once.
void TqzUDPSocket::dropIfUnread(std::uint64_t readsBefore) {
    // reads_ changes on each recvFrom, even one that fails, so only a handler that made no attempt
    // loses the datagram here. Receiving into a zero-length buffer takes a whole datagram off the
    // queue, and the result 0 still counts as one.
    if (reads_ == readsBefore && ::recv(fd_, nullptr, 0, MSG_DONTWAIT) >= 0) countDropped();
}

int TqzUDPSocket::countDropped() {
    ++droppedDatagrams_;
    return 0;
}

bool TqzUDPSocket::sendTo(std::span<const std::uint8_t> bytes, std::uint16_t port,
                          std::uint32_t address) {
    if (address == kInvalidAddress) throw TUDPException(transport_text::kInvalidRemoteAddress);
    return relayed_ ? sendRelayed(bytes, port, address) : sendDirect(bytes, port, address);
}

std::size_t TqzUDPSocket::sendBatch(std::span<const UdpDatagram> datagrams) {
    if (relayed_) {
        for (const UdpDatagram& datagram : datagrams) {
            if (datagram.address != kInvalidAddress)
                sendRelayed(datagram.bytes, datagram.port, datagram.address);
        }
        return datagrams.size();
    }
    // On the caller's stack: the owner and the receive thread send at the same time.
    std::array<mmsghdr, kBatchDatagrams> headers;
    std::array<iovec, kBatchDatagrams> vectors;
    std::array<sockaddr_in, kBatchDatagrams> targets;
    std::array<std::size_t, kBatchDatagrams> positions;  // of each header in `datagrams`
    std::size_t next = 0;
    while (next < datagrams.size()) {
        std::size_t filled = 0;
        // next also moves past skipped entries, while positions keeps the link back. With entry 1
        // of 0, 1, 2 skipped, positions starts with 0, 2; if the buffer fills after the first
        // send, the result is 2 and the caller resumes there.
        for (; next < datagrams.size() && filled < kBatchDatagrams; ++next) {
            const UdpDatagram& datagram = datagrams[next];
            if (datagram.address == kInvalidAddress) continue;
            targets[filled] = socketAddress(datagram.address, datagram.port);
            vectors[filled] =
                iovec{const_cast<std::uint8_t*>(datagram.bytes.data()), datagram.bytes.size()};
            headers[filled] = mmsghdr{};
            headers[filled].msg_hdr.msg_name = &targets[filled];
            headers[filled].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            headers[filled].msg_hdr.msg_iov = &vectors[filled];
            headers[filled].msg_hdr.msg_iovlen = 1;
            positions[filled] = next;
            ++filled;
        }
        std::size_t done = 0;
        // sendmmsg may send fewer than asked and reports an error only when the first one fails,
        // so headers[done] is the one at fault.
        while (done < filled) {
            const int count = ::sendmmsg(fd_, headers.data() + done,
                                         static_cast<unsigned>(filled - done), MSG_NOSIGNAL);
            if (count > 0) {
                done += static_cast<std::size_t>(count);
                continue;
            }
            int code = errno;
            if (code == EINTR) continue;
            if (isWouldBlock(code))
                return positions[done];  // the buffer is full: the rest waits for the caller
            if (OnError) OnError(*this, UdpErrorKind::Sending, code);
            ++done;  // lost like any datagram on the wire; the owner recovers from loss
        }
    }
    return datagrams.size();
}

bool TqzUDPSocket::sendDirect(std::span<const std::uint8_t> bytes, std::uint16_t port,
                              std::uint32_t address) {
    const sockaddr_in to = socketAddress(address, port);
    const ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent >= 0) return true;
    int code = errno;
    if (!isWouldBlock(code) && OnError) OnError(*this, UdpErrorKind::Sending, code);
    return false;
}

bool TqzUDPSocket::sendRelayed(std::span<const std::uint8_t> bytes, std::uint16_t port,
                               std::uint32_t address) {
    // The check has to precede the copy below: 1014 payload bytes plus the 10-byte header fill the
    // 1024-byte array exactly.
    if (bytes.size() > kSocks5MaxRelayedPayloadBytes) {
        throw TUDPException(transport_text::kProxySendFailed, EMSGSIZE);
    }
    // On the caller's stack: sendTo may run on several threads at once.
    std::array<std::uint8_t, kSocks5RelayBufferBytes> datagram;
    writeSocks5UdpHeader(std::span(datagram).first<kSocks5UdpHeaderBytes>(), address, port);
    std::memcpy(datagram.data() + kSocks5UdpHeaderBytes, bytes.data(), bytes.size());
    const ssize_t sent =
        ::sendto(fd_, datagram.data(), kSocks5UdpHeaderBytes + bytes.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&relay_), sizeof relay_);
    if (sent < 0) throw TUDPException(transport_text::kProxySendFailed, errno);
    return true;
}

int TqzUDPSocket::recvFrom(std::span<std::uint8_t> buffer, std::uint16_t& port,
                           std::uint32_t& address) {
    // Counted before the read, so a call that throws still shows in dropIfUnread and the next
    // datagram is not discarded.
    ++reads_;
    const int count =
        relayed_ ? recvRelayed(buffer, port, address) : recvDirect(buffer, port, address);
    if (count > 0) lastSender_ = UdpSender{address, port};
    return count;
}

int TqzUDPSocket::recvDirect(std::span<std::uint8_t> buffer, std::uint16_t& port,
                             std::uint32_t& address) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC reports the whole length, so an oversized datagram is not taken for a short one.
    const ssize_t length = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) return receiveFailed(errno);
    // With a 1400-byte buffer, a 1500-byte datagram gives length 1500; it is already off the
    // queue, so its contents are lost.
    if (static_cast<std::size_t>(length) > buffer.size()) return receiveFailed(EMSGSIZE);
    address = from.sin_addr.s_addr;
    port = ntohs(from.sin_port);
    return static_cast<int>(length);
}

int TqzUDPSocket::receiveFailed(int code) {
    if (isWouldBlock(code) || isEchoedReset(code)) return 0;
    if (OnError) OnError(*this, UdpErrorKind::Receiving, code);
    if (code != 0) throw TUDPException(transport_text::kReceiveFailed, code);
    return 0;
}

int TqzUDPSocket::recvRelayed(std::span<std::uint8_t> buffer, std::uint16_t& port,
                              std::uint32_t& address) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length = ::recvfrom(fd_, relayBuffer_.data(), relayBuffer_.size(), MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) {
        if (isWouldBlock(errno) || isEchoedReset(errno)) return 0;
        throw TUDPException(transport_text::kProxyReceiveFailed, errno);
    }
    // Both sides are in network order, so they compare without conversion. Other hosts can send to
    // the bound port as well, and their packets must not pass for relayed ones.
    const bool fromRelay =
        from.sin_addr.s_addr == relay_.sin_addr.s_addr && from.sin_port == relay_.sin_port;
    if (!fromRelay || static_cast<std::size_t>(length) > relayBuffer_.size()) {
        return countDropped();
    }
    const auto datagram =
        parseSocks5UdpDatagram(std::span(relayBuffer_).first(static_cast<std::size_t>(length)));
    if (!datagram) return countDropped();
    // Unlike a direct read, this throws without asking OnError first.
    if (datagram->payload.size() > buffer.size()) {
        throw TUDPException(transport_text::kProxyReceiveFailed, EMSGSIZE);
    }
    std::memcpy(buffer.data(), datagram->payload.data(), datagram->payload.size());
    address = datagram->address;
    port = datagram->port;
    return static_cast<int>(datagram->payload.size());
}

}  // namespace kiv
