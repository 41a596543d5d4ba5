#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/fakes/LoopbackUdp.h"
#include "transport/qzUdp.h"

namespace kiv {

// Reads every datagram of a TqzUDPSocket on its receive thread, as the endpoint does, and
// queues a copy for the test thread. Declare it before the socket, so that the socket (and its
// thread) is gone before the inbox is.
class DatagramInbox {
public:
    explicit DatagramInbox(std::size_t bufferBytes = 2048) : buffer_(bufferBytes) {}

    // The data-ready handler that fills this inbox.
    TqzUDPSocket::DataReadyHandler reader();

    // Waits for the next datagram; nothing when none comes within a generous hang guard.
    std::optional<Datagram> next();

private:
    void read(TqzUDPSocket& socket);

    std::vector<std::uint8_t> buffer_;  // receive thread only
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Datagram> datagrams_;  // guarded by mutex_
};

}  // namespace kiv
