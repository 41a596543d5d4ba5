#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kiv {

// An httplib server that serves at most a few connections per peer address at a time and gives
// each request a deadline for arriving whole. httplib alone only bounds the wait between two
// reads, so a peer that trickles its headers a byte at a time, over as many connections as
// there are workers, holds every worker for hours.
class CappedHttpServer final : public httplib::Server {
public:
    struct Limits {
        std::size_t connectionsPerAddress = 16;
        std::chrono::milliseconds requestDeadline{10000};
    };

    explicit CappedHttpServer(Limits limits) : limits_(limits) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    // False when the peer already holds its share of connections.
    bool admit(const std::string& address);
    void release(const std::string& address);
    bool serve(socket_t sock);

    const Limits limits_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> open_;  // guarded by mutex_
};

}  // namespace kiv
