/*
 * Hands datagrams from a socket's receive thread to a waiting test through a locked queue, oldest
 * first.
 */
#include "tests/transport/DatagramInbox.h"

#include <chrono>

namespace kiv {

TqzUDPSocket::DataReadyHandler DatagramInbox::reader() {
    return [this](TqzUDPSocket& sender, const UdpSender&) { read(sender); };
}

void DatagramInbox::read(TqzUDPSocket& socket) {
    Datagram datagram;
    const int length = socket.recvFrom(buffer_, datagram.port, datagram.address);
    // Errors and empty datagrams are dropped, so a test never sees either.
    if (length <= 0) return;
    datagram.bytes.assign(buffer_.begin(), buffer_.begin() + length);
    // Locked only after receiving and copying, so next is not held up meanwhile.
    std::lock_guard lock(mutex_);
    datagrams_.push_back(std::move(datagram));
    arrived_.notify_one();
}

std::optional<Datagram> DatagramInbox::next() {
    std::unique_lock lock(mutex_);
    // The predicate also covers datagrams queued before the call and spurious wake-ups.
    if (!arrived_.wait_for(lock, std::chrono::seconds(10),
                           [this] { return !datagrams_.empty(); })) {
        return std::nullopt;
    }
    Datagram datagram = std::move(datagrams_.front());
    datagrams_.pop_front();
    return datagram;
}

}  // namespace kiv
